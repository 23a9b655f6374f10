/*
 * Builds the dark page around a viewer's content and turns its buttons, keys and reply field into
 * actions on one message. The constructor makes the widgets once; refresh() then runs on every
 * state change and every show, takes the newest copy of the message from live() and lets
 * actionable() decide which controls appear. Actions are coroutines that read the message before
 * they wait and check a QPointer before they touch the frame again, since the page can close
 * meanwhile. The flag _leaving is shared by the ways out, leave(), a deletion seen in refresh()
 * and goToChat(), so that one of them does not close the page after another.
 */
#include "screens/media/media_frame.h"
#include "screens/media/white_label.h"
#include "screens/messages/message_actions.h"
#include "screens/messages/message_info_page.h"

#include "l10n/l10n.h"
#include "screens/root/root_view.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/fade.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/formatters.h"
#include "widgets/pick_emoji.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QColor frameStrip(0x1c, 0x1c, 0x1e);

QString frameText(const QWidget *widget, const QString &key) { return l10n::tr(widget->locale(), key); }

QToolButton *frameButton(QWidget *parent, const QString &key, const QString &icon, const QString &tooltip) {
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setIcon(toolkit::icon(icon, Qt::white));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(44, 44);
    button->setToolTip(tooltip);
    // The button shows only an icon, so the tooltip text also serves screen readers as its name.
    button->setAccessibleName(tooltip);
    return button;
}

// One line of the top bar, cut with an ellipsis.
ElidedLabel *frameLine(QWidget *parent, int pixels, int weight, qreal opacity) {
    auto *line = new ElidedLabel(QString(), parent);
    QFont font = line->font();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    line->setFont(font);
    QColor color(Qt::white);
    color.setAlphaF(opacity);
    line->setColor(color);
    // Ignored keeps the text's own width out of the layout: a long title is cut to the room there
    // is instead of widening the bar.
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return line;
}

} // namespace

SenderAndDate mediaSenderAndDate(const QLocale &locale, AppState &state, const Message &message) {
    // Both the message's sender and the signed-in user can be absent, so both are tested before
    // their ids are compared. A message without a sender goes to memberName() with its empty id.
    const bool mine = message.senderId && state.me() && *message.senderId == state.me()->id;
    const QString sender = mine ? l10n::tr(locale, QStringLiteral("you")) : state.memberName(message.conversationId, message.senderId);
    const QDateTime now = state.clock().now();
    return {sender, formatDay(locale, message.createdAt, now) + QStringLiteral(", ") + formatTime(locale, message.createdAt)};
}

// Counts choices rather than users, and over all reactions, not just the three shown. With 1, 4, 4
// and 2 users the emoji are the second, third and fourth, and the total is 11. A lone choice gives
// total 0, which refresh() takes as "show no number".
CaptionReactions captionReactions(const QList<Reaction> &reactions) {
    QList<Reaction> sorted = reactions;
    // The sort has to be stable: with a plain sort, emoji with equal counts could change places.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Reaction &a, const Reaction &b) { return a.userIds.size() > b.userIds.size(); });
    CaptionReactions shown;
    int total = 0;
    for (const Reaction &reaction : std::as_const(sorted)) {
        if (shown.emoji.size() < 3)
            shown.emoji.append(reaction.emoji);
        total += int(reaction.userIds.size());
    }
    shown.total = total > 1 ? total : 0;
    return shown;
}

MessageMediaFrame::MessageMediaFrame(AppState &state, QWidget *content, Options options, QWidget *parent)
    : QWidget(parent), _state(state), _options(std::move(options)) {
    // Comes before any text is made, because frameText() reads the language from the widget's
    // locale. The parameter has been moved from by now, so the body reads _options only.
    setLocale(_options.locale);
    setObjectName(QStringLiteral("media-frame"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The frame itself must be able to hold the focus, or Escape and Space would not reach
    // keyPressEvent() while no child has it.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // One palette for the top bar and the bottom panel, so both strips stand out equally from the
    // black behind the content.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, frameStrip);
    _topBar = new QWidget(this);
    _topBar->setObjectName(QStringLiteral("media-top-bar"));
    _topBar->setAutoFillBackground(true);
    _topBar->setPalette(dark);
    _topBar->setFixedHeight(64);
    auto *bar = new QHBoxLayout(_topBar);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(4);
    QToolButton *back = frameButton(_topBar, QStringLiteral("media-back"), QStringLiteral("arrow_back"), frameText(this, QStringLiteral("back")));
    connect(back, &QToolButton::clicked, this, &MessageMediaFrame::leave);
    bar->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addStretch();
    if (!_options.title.isEmpty()) {
        ElidedLabel *title = frameLine(_topBar, 18, 500, 1.0);
        title->setObjectName(QStringLiteral("media-title"));
        title->setText(_options.title);
        titles->addWidget(title);
    }
    _subtitle = frameLine(_topBar, 13, 400, 0.7);
    _subtitle->setObjectName(QStringLiteral("media-subtitle"));
    _subtitleKept = whiteLabel(_topBar, 13, 400, 0.7);
    _subtitleKept->setObjectName(QStringLiteral("media-subtitle-kept"));
    auto *subtitleLine = new QHBoxLayout;
    subtitleLine->setSpacing(0);
    // The stretch gives the first label all spare width and makes it the one that shrinks; the
    // kept label takes the width of its text.
    subtitleLine->addWidget(_subtitle, 1);
    subtitleLine->addWidget(_subtitleKept);
    titles->addLayout(subtitleLine);
    titles->addStretch();
    bar->addLayout(titles, 1);
    // The button exists only with a callback, as calling an empty std::function throws.
    if (_options.download) {
        QToolButton *download =
            frameButton(_topBar, QStringLiteral("media-download"), QStringLiteral("download"), frameText(this, QStringLiteral("download")));
        connect(download, &QToolButton::clicked, this, [this] { _options.download(); });
        bar->addWidget(download);
    }
    // Without a message there is nothing to forward or act on: both pointers stay null, which is
    // why refresh() tests them before use.
    if (_options.message) {
        _forward = frameButton(_topBar, QStringLiteral("media-forward"), QStringLiteral("shortcut"), frameText(this, QStringLiteral("forward")));
        connect(_forward, &QToolButton::clicked, this, [this] { _state.detach(forward(), "media forward: "); });
        bar->addWidget(_forward);
        _menu = frameButton(_topBar, QStringLiteral("media-menu"), QStringLiteral("more_vert"), frameText(this, QStringLiteral("more_options")));
        connect(_menu, &QToolButton::clicked, this, [this] { _state.detach(openMenu(), "media menu: "); });
        bar->addWidget(_menu);
    }
    column->addWidget(_topBar);
    // The layout makes the content a child of this frame, so it lives and dies with the frame. Its
    // stretch of 1 gives it the height that the two strips leave.
    column->addWidget(content, 1);

    _bottom = new QWidget(this);
    _bottom->setObjectName(QStringLiteral("media-bottom"));
    _bottom->setAutoFillBackground(true);
    _bottom->setPalette(dark);
    auto *bottom = new QVBoxLayout(_bottom);
    bottom->setContentsMargins(12, 8, 12, 12);
    bottom->setSpacing(8);
    _captionRow = new QWidget(_bottom);
    auto *captionLine = new QHBoxLayout(_captionRow);
    captionLine->setContentsMargins(0, 0, 0, 0);
    _caption = whiteLabel(_captionRow, 16, 400, 1.0);
    _caption->setObjectName(QStringLiteral("media-caption"));
    _caption->setWordWrap(true);
    _caption->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long caption scrolls inside this area, whose greatest height refresh() sets, so it cannot
    // push the content off the page.
    auto *captionScroll = new QScrollArea(_captionRow);
    captionScroll->setFrameShape(QFrame::NoFrame);
    captionScroll->setWidgetResizable(true);
    captionScroll->setWidget(_caption);
    captionScroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which switches the widget's background filling on; otherwise the
    // caption would cover the strip with a box of its own.
    _caption->setAutoFillBackground(false);
    captionLine->addWidget(captionScroll, 1);
    _pill = whiteLabel(_captionRow, 18, 400, 1.0);
    _pill->setObjectName(QStringLiteral("media-reactions"));
    captionLine->addWidget(_pill, 0, Qt::AlignTop);
    bottom->addWidget(_captionRow);

    _replyBar = new QWidget(_bottom);
    auto *reply = new QHBoxLayout(_replyBar);
    reply->setContentsMargins(0, 0, 0, 0);
    reply->setSpacing(8);
    auto *field = new QWidget(_replyBar);
    field->setObjectName(QStringLiteral("media-reply-field"));
    field->setMinimumHeight(52);
    // The selector names the object so that the background and the round corners stay off the
    // child widgets. The radius of 26 is half the minimum height of 52, which makes the ends half
    // circles.
    field->setStyleSheet(QStringLiteral("#media-reply-field { background: #2c2c2e; border-radius: 26px; }"));
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(16, 4, 8, 4);
    _reply = new QLineEdit(field);
    _reply->setObjectName(QStringLiteral("media-reply"));
    _reply->setPlaceholderText(frameText(this, QStringLiteral("reply")));
    _reply->setAccessibleName(frameText(this, QStringLiteral("reply")));
    _reply->setFrame(false);
    _reply->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; font-size: 16px; }"));
    // Asks the input method not to store or predict what is typed. The setting is read once, when
    // the page is built.
    if (_state.device().privateKeyboard())
        _reply->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Lets eventFilter() see the field gain and lose the focus, which chromeVisible() depends on.
    _reply->installEventFilter(this);
    connect(_reply, &QLineEdit::textChanged, this, &MessageMediaFrame::refreshReplyBar);
    connect(_reply, &QLineEdit::returnPressed, this, [this] { _state.detach(sendReply(), "media reply: "); });
    fieldRow->addWidget(_reply, 1);
    _quick = new QWidget(field);
    _quickRow = new QHBoxLayout(_quick);
    _quickRow->setContentsMargins(0, 0, 0, 0);
    _quickRow->setSpacing(0);
    fieldRow->addWidget(_quick);
    reply->addWidget(field, 1);
    _send = new QToolButton(_replyBar);
    _send->setObjectName(QStringLiteral("media-send"));
    _send->setFixedSize(52, 52);
    _send->setIcon(toolkit::icon(QStringLiteral("send"), Qt::white));
    _send->setIconSize(QSize(24, 24));
    _send->setToolTip(frameText(this, QStringLiteral("send")));
    _send->setAccessibleName(_send->toolTip());
    _send->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 26px; }")
                             .arg(toolkit::Theme::current().color(toolkit::ColorRole::primary).name()));
    connect(_send, &QToolButton::clicked, this, [this] { _state.detach(sendReply(), "media reply: "); });
    reply->addWidget(_send);
    bottom->addWidget(_replyBar);
    column->addWidget(_bottom);

    // The first refresh() needs all widgets above to exist. Using this as the connection's context
    // ends the updates together with the frame.
    setSubtitle(_options.subtitle);
    connect(&_state, &AppState::changed, this, &MessageMediaFrame::refresh);
    refresh();
}

void MessageMediaFrame::setSubtitle(const QString &subtitle, const QString &kept) {
    // Both parts joined with " · "; only the first is cut when the line is short.
    const bool joined = !subtitle.isEmpty() && !kept.isEmpty();
    // The separator sits in the label that can be cut, so it goes with the cut text and the kept
    // part stays whole. With either part empty there is no separator.
    _subtitle->setText(joined ? subtitle + QStringLiteral(" · ") : subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    _subtitleKept->setText(kept);
    _subtitleKept->setVisible(!kept.isEmpty());
}

// Empty only when the frame was opened without a message. When the state no longer finds the
// message, the copy from the opening is used, so callers need no third case.
std::optional<Message> MessageMediaFrame::live() const {
    if (!_options.message)
        return std::nullopt;
    if (auto found = _state.findMessage(_options.message->conversationId, _options.message->id))
        return found;
    return _options.message;
}

// Replying, reacting, forwarding and the menu need a message that has a positive id, has been sent
// and is not deleted; a message still on its way shows without these controls.
bool MessageMediaFrame::actionable() const {
    const std::optional<Message> message = live();
    return message && message->id > 0 && message->sendState == SendState::sent && !message->isDeleted();
}

void MessageMediaFrame::refresh() {
    const std::optional<Message> message = live();
    // The state can change again before the timer below fires; _leaving makes sure that the
    // closing is scheduled only once.
    if (message && message->isDeleted() && !_leaving) {
        // Deleted here or elsewhere: the page closes once, after this frame.
        _leaving = true;
        // Waits for the event loop because refresh() may be running inside the constructor, before
        // the host has the frame, or inside the state's own signal. If the frame is destroyed
        // first, the timer does nothing.
        QTimer::singleShot(0, this, [this] { toolkit::OverlayHost::finish(this, {}); });
        return;
    }
    const bool canAct = actionable();
    if (_forward)
        _forward->setVisible(canAct);
    if (_menu)
        _menu->setVisible(canAct);
    const QString caption = _options.caption.trimmed();
    const QList<Reaction> reactions = message ? message->reactions.toList() : QList<Reaction>{};
    const CaptionReactions pill = captionReactions(reactions);
    _caption->setText(caption);
    // A caption alone is centred; with reactions at its right it is aligned left, away from them.
    _caption->setAlignment(reactions.isEmpty() ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    // Two emoji with five choices read as both emoji, a space and 5; a single choice reads as the
    // emoji alone.
    _pill->setText(pill.emoji.join(QString()) + (pill.total > 0 ? QStringLiteral(" %1").arg(pill.total) : QString()));
    _pill->setVisible(!reactions.isEmpty());
    _pill->setAccessibleName(_pill->text());
    _captionRow->setVisible(!caption.isEmpty() || !reactions.isEmpty());
    // The label's parent is the scroll area's viewport, and that one's parent is the scroll area,
    // which gets the limit: 30% of the frame's height but at least 60 pixels. A height of 1000
    // gives 300, a height of 150 gives 60 instead of 45. Wrapping the caption differently would
    // break this chain of parents.
    _caption->parentWidget()->parentWidget()->setMaximumHeight(std::max(60, int(height() * 0.3)));
    _replyBar->setVisible(canAct);
    // Remembers whether the panel has anything to show. applyChrome() also runs on focus changes
    // and from setChromeShown(), where this is not worked out again, so it must be set before the
    // call below.
    _bottom->setProperty("present", !caption.isEmpty() || !reactions.isEmpty() || canAct);
    refreshReplyBar();
    applyChrome();
}

// Swaps the send button and the quick reactions by whether there is text to send. Blanks alone
// count as nothing, matching the trimming in sendReply(). While there is text the hidden reactions
// are left as they are; clearing the field brings the call that rebuilds them.
void MessageMediaFrame::refreshReplyBar() {
    const bool typed = !_reply->text().trimmed().isEmpty();
    _send->setVisible(typed);
    _quick->setVisible(!typed);
    if (typed)
        return;
    // The quick reactions, marked when I chose them.
    while (QLayoutItem *item = _quickRow->takeAt(0)) {
        // takeAt() only takes the item out of the layout, and the item does not own its widget, so
        // each is deleted separately.
        delete item->widget();
        delete item;
    }
    const std::optional<Message> message = live();
    const qint64 me = _state.me() ? _state.me()->id : 0;
    // At most two; a shorter list simply gives fewer buttons.
    const QStringList frequent = _state.frequentReactions().mid(0, 2);
    for (qsizetype i = 0; i < frequent.size(); ++i) {
        const QString emoji = frequent[i];
        bool mine = false;
        if (message)
            for (const Reaction &reaction : message->reactions)
                mine = mine || (reaction.emoji == emoji && reaction.userIds.contains(me));
        auto *button = new QToolButton(_quick);
        button->setObjectName(QStringLiteral("media-react-%1").arg(i));
        button->setText(emoji);
        button->setToolTip(emoji);
        button->setAccessibleName(emoji);
        button->setAutoRaise(true);
        button->setFixedSize(40, 40);
        button->setStyleSheet(mine ? QStringLiteral("QToolButton { font-size: 24px; background: rgba(255,255,255,0.2); border-radius: 20px; }")
                                   : QStringLiteral("QToolButton { font-size: 24px; }"));
        // The emoji is captured by value, as the loop's variable is gone by the time of a click.
        connect(button, &QToolButton::clicked, this, [this, emoji] { _state.detach(react(emoji), "media reaction: "); });
        _quickRow->addWidget(button);
    }
    auto *add = frameButton(_quick, QStringLiteral("media-add-reaction"), QStringLiteral("add_reaction"),
                          frameText(this, QStringLiteral("add_reaction")));
    connect(add, &QToolButton::clicked, this, [this] { _state.detach(pickReaction(), "media reaction: "); });
    _quickRow->addWidget(add);
}

// _chromeShown is what the viewer asked for, and this is what is really seen. A request to hide
// made during typing is kept and takes effect when the field loses the focus.
bool MessageMediaFrame::chromeVisible() const { return _chromeShown || _reply->hasFocus(); }

void MessageMediaFrame::setChromeShown(bool shown) {
    _chromeShown = shown;
    applyChrome();
}

void MessageMediaFrame::applyChrome() {
    const bool visible = chromeVisible();
    toolkit::motion::fadeVisible(_topBar, visible);
    // An empty bottom panel stays hidden even when the top bar comes back.
    toolkit::motion::fadeVisible(_bottom, visible && _bottom->property("present").toBool());
}

void MessageMediaFrame::leave() {
    if (_leaving)
        return;
    _leaving = true;
    toolkit::OverlayHost::finish(this, {});
}

void MessageMediaFrame::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The frame may not have had its final size in the constructor, and the caption's limit
    // depends on the height.
    refresh();
    // The frame takes the focus rather than the reply field, so Space works at once and the bars
    // can be hidden.
    setFocus(Qt::OtherFocusReason);
}

// Also gets keys that a focused child leaves unused. A space typed into the reply field is text
// and stays there, so it does not trigger the viewer's action.
void MessageMediaFrame::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    if (event->key() == Qt::Key_Space && _options.space) {
        _options.space();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only watches: the result of the base class is returned, so the field still handles the event.
// The focus has already moved when these events arrive, so applyChrome() sees the new state.
bool MessageMediaFrame::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _reply && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        applyChrome();
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> MessageMediaFrame::sendReply() {
    const QString text = _reply->text().trimmed();
    const std::optional<Message> message = live();
    if (text.isEmpty() || !message)
        co_return;
    // Cleared before the wait, so a second Return finds no text and sends nothing twice. The text
    // to send was copied above.
    _reply->clear();
    setFocus(Qt::OtherFocusReason);
    QPointer<MessageMediaFrame> self(this);
    AppState &state = _state;
    const qint64 conversationId = message->conversationId;
    const qint64 replyTo = message->id;
    // Captures the state and plain values but not the frame, so sending does not depend on the
    // page staying open. The function is a local of the coroutine and therefore lives through the
    // wait.
    const std::function<QCoro::Task<>()> send = [&state, conversationId, text, replyTo] {
        return state.sendText(conversationId, text, replyTo);
    };
    const bool sent = co_await runAction(this, send);
    // After a reply the chat opens to show it; when sending failed or the page has closed, nothing
    // moves.
    if (sent && self)
        self->goToChat(conversationId);
}

// Takes the emoji by value, because a reference could outlive its string once the coroutine is
// suspended. Nothing of the frame is used after the wait.
QCoro::Task<> MessageMediaFrame::react(QString emoji) {
    const std::optional<Message> message = live();
    if (!message)
        co_return;
    AppState &state = _state;
    const Message target = *message;
    const std::function<QCoro::Task<>()> toggle = [&state, target, emoji] { return state.toggleReaction(target, emoji); };
    co_await runAction(this, toggle);
}

QCoro::Task<> MessageMediaFrame::pickReaction() {
    QPointer<MessageMediaFrame> self(this);
    const std::optional<QString> emoji = co_await pickEmoji(this);
    // No value means that the picker gave no emoji. The frame is checked too, since it may have
    // closed behind the picker.
    if (emoji && self)
        co_await self->react(*emoji);
}

QCoro::Task<> MessageMediaFrame::forward() {
    const std::optional<Message> message = live();
    if (!message)
        co_return;
    QPointer<MessageMediaFrame> self(this);
    const QList<qint64> to = co_await forwardMessage(this, _state, *message);
    // With exactly one chat chosen the user is taken there. With none, or with several and so no
    // single place to go, the viewer stays.
    if (to.size() == 1 && self)
        self->goToChat(to.first());
}

QCoro::Task<> MessageMediaFrame::openMenu() {
    const std::optional<Message> message = live();
    if (!message)
        co_return;
    QPointer<MessageMediaFrame> self(this);
    QList<QWidget *> rows;
    // The value serves twice: it names the row and is what the comparisons below expect back, so
    // both places must change together. The label is a translation key, not the text shown.
    const auto add = [&](const QString &value, const QString &icon, const QString &label, bool danger = false) {
        QWidget *row = iconMenuItem(this, value, icon, frameText(this, label), danger);
        row->setObjectName(QStringLiteral("media-menu-") + value);
        rows.append(row);
    };
    add(QStringLiteral("show"), QStringLiteral("chat"), QStringLiteral("show_in_chat"));
    if (!message->text.isEmpty())
        add(QStringLiteral("copy"), QStringLiteral("content_copy"), QStringLiteral("copy"));
    add(QStringLiteral("info"), QStringLiteral("info_outline"), QStringLiteral("message_info"));
    auto *divider = new QWidget;
    divider->setFixedHeight(9);
    rows.append(divider);
    add(QStringLiteral("delete"), QStringLiteral("delete"), QStringLiteral("delete"), true);
    // The lower right corner of the menu button in window coordinates: a button 44 pixels square
    // at (300, 10) gives (344, 54).
    const QPoint at = _menu->mapTo(window(), QPoint(_menu->width(), _menu->height()));
    const std::optional<QVariant> chosen = co_await showMenu(window(), at, rows);
    if (!chosen || !self)
        co_return;
    const QString value = chosen->toString();
    if (value == QLatin1String("show")) {
        // Runs before goToChat(), which closes this frame.
        _state.openMessage(message->conversationId, message->id);
        goToChat(message->conversationId);
    } else if (value == QLatin1String("copy")) {
        QApplication::clipboard()->setText(message->text);
        if (auto *host = toolkit::SnackBarHost::of(this))
            host->show({frameText(this, QStringLiteral("copied")), 4s, {}});
    } else if (value == QLatin1String("info")) {
        _state.detach(showMessageInfo(this, _state, *message), "media info: ");
    } else if (value == QLatin1String("delete")) {
        const bool deleted = co_await deleteMessageDialog(this, _state, *message);
        // The deletion may already have reached refresh() and scheduled the closing, so the flag
        // is checked along with the frame.
        if (deleted && self && !self->_leaving)
            self->leave();
    }
}

void MessageMediaFrame::goToChat(qint64 conversationId) {
    // Set before the pages are dismissed, so that neither refresh() nor leave() tries to finish
    // the frame meanwhile. The root is looked up first as well, since this frame is among the
    // pages that close; after the loop only locals are used. The loop tries no more often than the
    // starting depth, so a page that stays open cannot keep it running forever.
    _leaving = true;
    auto *root = window()->findChild<RootView *>();
    // Every page above the routed screens closes, this one among them.
    if (toolkit::OverlayHost *host = toolkit::OverlayHost::of(this))
        for (int left = host->depth(); left > 0 && host->depth() > 0; --left)
            host->dismissTop();
    if (root)
        root->openRoute(QStringLiteral("/c/%1").arg(conversationId));
}
