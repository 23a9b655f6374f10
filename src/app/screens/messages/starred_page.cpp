/*
 * Builds the page of starred messages as a card of rows, and replaces it with an unlock prompt or
 * an empty note when there is nothing to list. Each change of the application state throws the
 * whole content away and builds it again, so the widgets hold no data that must be kept in step.
 * Taps and long presses therefore reach the page through zero timers, after the pressed row has
 * finished its own event. Opening a message hands it to the state, closes the page and then moves
 * the router; unstarring runs as a detached task.
 */
#include "screens/messages/starred_page.h"

#include "api/detached.h"
#include "screens/chat/chat_people.h"
#include "screens/chat/painted/message_preview.h"
#include "screens/home/chat_page_bar.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_text.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/formatters.h"
#include "widgets/text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

QString starredWho(const AppState &state, const Message &message, bool allConversations, const QLocale &locale) {
    // 0 stands for no signed-in user; the test of myId below then keeps every message from
    // counting as an own one.
    const qint64 myId = state.me() ? state.me()->id : 0;
    const auto found = state.conversations().find(message.conversationId);
    const bool known = found != state.conversations().end();
    const bool mine = myId != 0 && message.senderId == myId;
    QString who;
    if (mine) {
        who = l10n::tr(locale, QStringLiteral("you"));
    } else if (known && message.senderId) {
        // A sender who is not found among the members leaves the name empty.
        if (const std::optional<Member> member = found->second.member(*message.senderId))
            who = member->displayName;
    }
    // Without the conversation there is no title to add, so the bare name has to do.
    if (!allConversations || !known)
        return who;
    // In a group "Team" a message from Ana reads "Team · Ana"; an own message to Ana in a direct
    // conversation reads as the word for "you", then " › Ana". A message from the peer needs no
    // title, since the name already tells the conversation.
    const Conversation &conversation = found->second;
    if (conversation.isGroup())
        return conversation.displayTitle(myId) + QStringLiteral(" · ") + who;
    if (mine)
        return who + QStringLiteral(" › ") + conversation.displayTitle(myId);
    return who;
}

namespace {

// A row of the card: a tap opens the message, a long press or the context menu unstars it.
class StarredRow : public QAbstractButton {
public:
    StarredRow(AppState &state, std::function<void()> open, std::function<void()> unstar)
        : _state(state), _open(std::move(open)), _unstar(std::move(unstar)) {
        // As wide as the card, whatever its texts ask for.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // The release after a long press still counts as a click. The exchange swallows that
            // one click and clears the flag, so a hold does not also open the message.
            if (!std::exchange(_held, false))
                _open();
        });
    }
    // Needs a layout on the row: StarredPage::row installs one right after construction, before
    // the row is put into the card.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        QAbstractButton::mousePressEvent(event);
        // A hold released outside the row gives no click to clear the flag, so each press starts
        // afresh.
        _held = false;
        // Half a second of holding unstars at once, without waiting for the release.
        _press = _state.clock().singleShot(std::chrono::milliseconds(500), [this] {
            _held = true;
            _unstar();
        });
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Cancelled before the base class handles the release, because that is where the click is
        // emitted: a press shorter than 500 ms ends as a tap only.
        _press.cancel();
        QAbstractButton::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent *) override { _unstar(); }
    void paintEvent(QPaintEvent *) override {
        // At rest the row paints nothing and the card's colour shows through.
        if (!hasFocus() && !underMouse())
            return;
        QColor state = Theme::current().color(ColorRole::onSurface);
        // Focus gives the stronger tint and wins when the row is focused and hovered at once.
        state.setAlphaF(hasFocus() ? 0.12 : 0.08);
        QPainter(this).fillRect(rect(), state);
    }

private:
    AppState &_state;
    std::function<void()> _open;
    std::function<void()> _unstar;
    // The running long-press timer of the current press.
    TimerHandle _press;
    // Set once the long press has fired, until the click that follows or the next press.
    bool _held = false;
};

// The rounded card that holds the rows, with dividers indented 56 px.
class Card : public QWidget {
public:
    Card() { setObjectName(QStringLiteral("starred-card")); }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ColorRole::surfaceContainerLow));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
        painter.setPen(QPen(theme.color(ColorRole::outlineVariant), 1));
        // The direct children are the rows in the order they were added; the labels inside them
        // are left out. Any other direct child widget would get a divider too.
        const QList<QWidget *> rows = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        // Starts at the second row, so three rows get two dividers, each on the upper edge of its
        // row. The half pixel centres the 1 px pen on a pixel row and keeps the line sharp.
        for (qsizetype i = 1; i < rows.size(); ++i)
            painter.drawLine(QPointF(56, rows[i]->y() + 0.5), QPointF(width(), rows[i]->y() + 0.5));
    }
};

} // namespace

StarredPage::StarredPage(AppState &state, std::optional<qint64> conversationId, toolkit::Router *router, QWidget *parent)
    : QWidget(parent), _state(state), _conversationId(conversationId), _router(router) {
    setObjectName(QStringLiteral("starred-page"));
    _body = chatScrolledPage(this, trIn(this, QStringLiteral("starred_title")),
                             [this] { toolkit::OverlayHost::finish(this, {}); });
    // With the page as receiver, the connection ends when the page is destroyed.
    connect(&state, &AppState::changed, this, &StarredPage::rebuild);
    rebuild();
}

// Clears the column and fills it with one of three contents: the lock, the empty note or the card.
// The first two return early, so the focus is put back only when there are rows.
void StarredPage::rebuild() {
    const QWidget *now = QApplication::focusWidget();
    // The focused widget is about to be deleted, so its object name is kept instead of a pointer.
    // Focus outside the body is left alone.
    const QString focused = now && _body->isAncestorOf(now) ? now->objectName() : QString();
    auto *column = static_cast<QVBoxLayout *>(_body->layout());
    // takeAt hands over the layout item but does not delete the widget in it, so both are deleted
    // here. Spacings have no widget, and deleting null does nothing. The widgets die at once,
    // which is why no row may trigger a rebuild from inside its own handler.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(0);
    const Theme &theme = Theme::current();
    // Checked before the messages are fetched, so no text of a sealed conversation gets into the
    // widgets. The page of all conversations has no id and skips this test.
    if (_conversationId && _state.isSealed(*_conversationId)) {
        // Behind the lock, like the conversation itself.
        column->addSpacing(48);
        QLabel *locked = plainTextLabel(trIn(this, QStringLiteral("locked_chats")), TextStyle::titleLarge, ColorRole::onSurface);
        locked->setObjectName(QStringLiteral("starred-locked"));
        locked->setAlignment(Qt::AlignCenter);
        column->addWidget(locked);
        column->addSpacing(16);
        auto *unlock = new KitButton(trIn(this, QStringLiteral("unlock")), KitButton::Style::filled);
        unlock->setObjectName(QStringLiteral("starred-unlock"));
        connect(unlock, &QAbstractButton::clicked, this,
                [this] { runDetached(openLockedChats(this, _state), lcState(), "starred: "); });
        column->addWidget(unlock, 0, Qt::AlignHCenter);
        column->addStretch();
        return;
    }
    const QList<Message> messages = _state.starredMessages(_conversationId);
    if (messages.isEmpty()) {
        column->addSpacing(64);
        auto *star = new QLabel;
        star->setPixmap(toolkit::icon(QStringLiteral("star_border"), theme.color(ColorRole::outline), 56).pixmap(56, 56));
        column->addWidget(star, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        QLabel *empty = plainTextLabel(trIn(this, QStringLiteral("starred_empty")), TextStyle::titleMedium, ColorRole::onSurface);
        empty->setObjectName(QStringLiteral("starred-empty"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        column->addSpacing(8);
        QLabel *hint = plainTextLabel(trIn(this, QStringLiteral("starred_empty_hint")), TextStyle::bodyMedium,
                                      ColorRole::onSurfaceVariant);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        column->addStretch();
        return;
    }
    auto *card = new Card;
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const Message &message : messages)
        rows->addWidget(row(message));
    column->addWidget(card);
    QLabel *note = plainTextLabel(trIn(this, QStringLiteral("starred_note")), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    note->setContentsMargins(16, 8, 16, 0);
    column->addWidget(note);
    column->addStretch();
    // Row names carry the message id, so the same message gets the focus back even if it moved. If
    // it was unstarred, no widget has that name and nothing is focused.
    if (!focused.isEmpty())
        if (auto *again = _body->findChild<QWidget *>(focused))
            again->setFocus();
}

// Builds one row: the avatar, then the name and date above the preview. The message belongs to a
// list local to rebuild, so the handlers copy its ids and keep no reference to it.
QWidget *StarredPage::row(const Message &message) {
    const Theme &theme = Theme::current();
    const qint64 messageId = message.id;
    // Both go after the row's own handler: the page rebuilds its rows on the change they make.
    const qint64 conversationId = message.conversationId;
    const auto opening = [this, conversationId, messageId] { open(conversationId, messageId); };
    const auto unstarring = [this, messageId] { unstar(messageId); };
    // The timers have the page as context, so a pending action is dropped if the page goes away
    // first.
    auto *button = new StarredRow(
        _state, [this, opening] { QTimer::singleShot(0, this, opening); },
        [this, unstarring] { QTimer::singleShot(0, this, unstarring); });
    button->setObjectName(QStringLiteral("starred-%1").arg(messageId));
    const auto found = _state.conversations().find(message.conversationId);
    // Kept apart from the line's heading: for an own message the heading says "you", while the
    // avatar still gets the real display name.
    QString senderName;
    // The raw text stays as the preview if the conversation is unknown, since messagePreview needs
    // it.
    QString preview = message.text;
    if (found != _state.conversations().end()) {
        if (message.senderId)
            if (const std::optional<Member> member = found->second.member(*message.senderId))
                senderName = member->displayName;
        preview = messagePreview(locale(), chatPeople(_state, message.conversationId), message, found->second);
    }
    // A page without a conversation id mixes conversations, so its rows have to name them.
    const QString who = starredWho(_state, message, !_conversationId, locale());
    const QString when = formatShort(locale(), message.createdAt, _state.clock().now());
    button->setAccessibleName(who + QStringLiteral(", ") + preview);
    button->setAccessibleDescription(when);
    auto *line = new QHBoxLayout(button);
    line->setContentsMargins(12, 10, 16, 10);
    line->setSpacing(12);
    AvatarSpec spec;
    spec.name = senderName;
    spec.radius = 16;
    if (message.senderId)
        spec.userId = *message.senderId;
    line->addWidget(new Avatar(spec), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QHBoxLayout;
    auto *name = new ElidedLabel(who);
    name->setFont(theme.font(TextStyle::labelLarge));
    name->setColor(theme.color(ColorRole::onSurface));
    title->addWidget(name, 1);
    auto *date = new QLabel(when);
    date->setFont(theme.font(TextStyle::bodySmall));
    QPalette muted = date->palette();
    muted.setColor(QPalette::WindowText, theme.color(ColorRole::onSurfaceVariant));
    date->setPalette(muted);
    title->addWidget(date);
    texts->addLayout(title);
    auto *text = new ElidedLabel(preview);
    text->setMaxLines(3);
    text->setFont(theme.font(TextStyle::bodyMedium));
    text->setColor(theme.color(ColorRole::onSurface));
    texts->addWidget(text);
    line->addLayout(texts, 1);
    // Lets presses on the avatar and the texts go through to the button. It has to run after the
    // last addLayout: the labels become children of the button only when their layout is attached,
    // and findChildren would miss them before that.
    for (QWidget *part : button->findChildren<QWidget *>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

// The target message is given to the state before the router moves to the conversation.
void StarredPage::open(qint64 conversationId, qint64 messageId) {
    _state.openMessage(conversationId, messageId);
    const QString path = QStringLiteral("/c/%1").arg(conversationId);
    // Path and router are copied to locals first, so nothing after finish reads a member of the
    // page. The QPointer turns null if the router is destroyed meanwhile.
    QPointer<toolkit::Router> router = _router;
    toolkit::OverlayHost::finish(this, {});
    if (router)
        router->go(path);
}

void StarredPage::unstar(qint64 messageId) {
    // Captures the state's address and not the page, so the task can go on after the page has
    // closed; the state has to outlive it.
    const std::function<QCoro::Task<>()> off = [state = &_state, messageId] { return state->setStarred(messageId, false); };
    // The lambda captures nothing and takes parameters instead: a coroutine copies its parameters
    // into its frame, whereas captures would die with this temporary lambda at its first
    // suspension. The page travels as a QPointer for the same reason.
    runDetached([](QPointer<StarredPage> page, std::function<QCoro::Task<>()> off, QString success) -> QCoro::Task<> {
        co_await runAction(page.data(), off, success);
    }(this, off, trIn(this, QStringLiteral("star_removed"))),
                lcState(), "starred: ");
}

QCoro::Task<> openStarred(QWidget *context, AppState &state, toolkit::Router *router, std::optional<qint64> conversationId) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    // Without an overlay host around the context, the call ends at once and no page is created.
    if (!host)
        co_return;
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(new StarredPage(state, conversationId, router), options);
}
