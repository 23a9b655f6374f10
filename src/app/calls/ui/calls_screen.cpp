/*
 * Shows the calls page: a header over a scrolling list of favourites and journal rows. A change of
 * the app state queues one rebuild(), which reads the journal and compares its signature() with
 * the one last drawn; equal texts end the work there. Otherwise a new list replaces the old one,
 * and scroll position and focus are carried over. Rows are made in batches by addRows(), which
 * reads _journal from index _rowCount on, so rebuild() has to set both, together with _rows,
 * before calling it. Taps start a call through AppState::detach or go to the conversation through
 * open().
 */
#include "calls/ui/calls_screen.h"

#include "calls/ui/call_button.h"
#include "calls/ui/call_contact.h"
#include "calls/ui/call_journal.h"
#include "calls/ui/group_call_entry.h"
#include "l10n/l10n.h"
#include "screens/home/chat_text.h"
#include "seasonal/snow_cap.h"
#include "state/app_state.h"
#include "toolkit/focus_ring.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/router_view.h"
#include "toolkit/theme.h"
#include "widgets/app_shell.h"
#include "widgets/avatar.h"
#include "widgets/chat_list_parts.h"
#include "widgets/elided_label.h"
#include "widgets/formatters.h"
#include "widgets/parent_back.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int kListWidth = 720;

QLabel *glyphLabel(const QString &glyph, const QColor &color, int size) {
    auto *label = new QLabel;
    // The fixed size below matches the pixmap's logical size, so a row's layout neither stretches
    // nor squeezes the glyph.
    label->setPixmap(toolkit::icon(glyph, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QLabel *textLabel(const QString &text, TextStyle style, ColorRole role) {
    const Theme &theme = Theme::current();
    auto *label = new QLabel(text);
    // Left to itself a QLabel guesses the format and would render a text that looks like HTML as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme.font(style));
    QPalette palette = label->palette();
    // The colour is copied into the palette here, so a label follows a switch between dark and
    // light only by being made anew. That is one reason why signature() holds the dark flag.
    palette.setColor(QPalette::WindowText, theme.color(role));
    label->setPalette(palette);
    return label;
}

// A tappable area that reads as a button named by its texts; the call
// button inside it stays a control of its own.
class CallRowButton : public QAbstractButton {
public:
    explicit CallRowButton(QWidget *parent = nullptr) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The button draws no content of its own, so its size comes from the layout of its children.
    // Without a layout the hint is an invalid size, which layouts read as no recommendation.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // Painting is clipped to the widget, and the inset of 2 pixels leaves room at the edges
        // for the focus ring that follows the same outline.
        outline.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
        if (underMouse()) {
            QColor hover = Theme::current().color(ColorRole::onSurface);
            hover.setAlphaF(0.06);
            painter.fillPath(outline, hover);
        }
        toolkit::paintFocusRing(painter, *this, outline);
    }
    // The hover tint depends on underMouse(), so entering and leaving both have to ask for a
    // repaint.
    void enterEvent(QEnterEvent *event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

} // namespace

CallsScreen::CallsScreen(AppState &state, toolkit::Router *router, QWidget *parent)
    : QWidget(parent), _state(state), _router(router) {
    setObjectName(QStringLiteral("calls-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _header = new ChatListHeader(0, state.christmas(), this);
    _header->setTitle(trIn(this, QStringLiteral("calls_title")));
    auto *newCall = new GlassIconButton({.newCall = true,
                                         .tooltip = trIn(this, QStringLiteral("calls_pick")),
                                         .onTap = [this] { _state.detach(pickCallContact(this, _state), "calls: pick: "); }});
    newCall->setObjectName(QStringLiteral("calls-new"));
    _header->setActions({newCall});
    auto *cap = new seasonal::SnowCap(newCall, 59, 6, 4);
    cap->setOn(state.christmas());
    outer->addWidget(_header);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("calls-list"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    // A bar that is there from the start takes the same width beside a short and a long list, so
    // rows added later don't shift the content sideways.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(_scroll, 1);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Loads ahead by one screen height: with a maximum of 3000 and a height of 800, the next
        // batch is made from position 2200 on, before the user reaches the end.
        if (value >= _scroll->verticalScrollBar()->maximum() - height())
            addRows(rowBatch);
    });

    connect(&state, &AppState::changed, this, &CallsScreen::rebuildSoon);
    rebuild();
}

// Gathers several changes into one rebuild: while _rebuildDue is set, further signals are dropped.
// Queueing also lets the handler that caused the change finish first, since rebuild() deletes the
// rows, among them perhaps the one just clicked.
void CallsScreen::rebuildSoon() {
    if (_rebuildDue)
        return;
    _rebuildDue = true;
    QMetaObject::invokeMethod(this, &CallsScreen::rebuild, Qt::QueuedConnection);
}

// Joins values that the drawing depends on into one text, which rebuild() compares with the last
// one. A value newly drawn on the screen belongs in here too, or its change would leave the old
// rows standing.
QString CallsScreen::signature(const QList<CallEntry> &journal) const {
    QStringList parts{QString::number(_state.christmas()), QString::number(_state.restriction().has_value()),
                      Theme::current().dark() ? QStringLiteral("d") : QStringLiteral("l"), _state.locale()};
    const QDateTime now = _state.clock().now();
    // Row times are formatted against the current moment, so the day counts as content: the first
    // state change after midnight redraws the list even if nothing else differs.
    parts << now.date().toString(Qt::ISODate);
    for (const Conversation &favourite : _state.favoriteChats())
        parts << QString::number(favourite.id);
    for (const auto &[id, contact] : _state.contacts())
        parts << QStringLiteral("%1:%2:%3:%4").arg(id).arg(contact.displayName).arg(_state.isBlocked(id)).arg(_state.blockedMe(id));
    for (const CallEntry &entry : journal)
        parts << QStringLiteral("%1:%2:%3").arg(entry.message.id).arg(entry.outcome).arg(entry.conversation.displayTitle(_state.me()->id));
    // The separator keeps neighbouring parts apart; without it the ids 1 and 23 would read the
    // same as 12 and 3.
    return parts.join(QChar(0x1f));
}

void CallsScreen::rebuild() {
    // Cleared before the early returns below; a flag left set would make rebuildSoon() drop every
    // later change.
    _rebuildDue = false;
    // signature(), favourites() and callRow() dereference _state.me(), so this check has to come
    // before them. The list stays as it was until a later change.
    if (!_state.loggedIn())
        return;
    QList<CallEntry> journal = callJournal(_state);
    const QString now = signature(journal);
    if (now == _shown)
        return;
    _shown = now;
    _journal = std::move(journal);
    _header->setWinter(_state.christmas());
    // No member keeps the cap made in the constructor, so it is looked up by type.
    if (auto *cap = findChild<seasonal::SnowCap *>())
        cap->setOn(_state.christmas());

    // Position and focus are read while the old list still exists. Focus is remembered by object
    // name, because the focused widget itself is deleted with that list and its successor gets the
    // same name.
    const int scrolled = _scroll->verticalScrollBar()->value();
    const QWidget *focus = QApplication::focusWidget();
    const QString focused = focus && _scroll->isAncestorOf(focus) ? focus->objectName() : QString();
    auto *list = new QWidget;
    _column = new QVBoxLayout(list);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (QWidget *row = favourites())
        _column->addWidget(row);
    QLabel *recent = textLabel(trIn(this, QStringLiteral("calls_recent")), TextStyle::titleMedium, ColorRole::onSurfaceVariant);
    recent->setContentsMargins(20, 16, 20, 8);
    recent->setAccessibleName(recent->text());
    _column->addWidget(recent);
    // Rows get a layout of their own, so that those added later land above the closing space and
    // the stretch of _column.
    auto *rows = new QWidget;
    _rows = new QVBoxLayout(rows);
    _rows->setContentsMargins(8, 0, 8, 0);
    _rows->setSpacing(0);
    _column->addWidget(rows);
    // Remembers how far the list had grown. After three batches 90 rows are made again, so the old
    // scroll position still has content; on the first run the larger of 30 and 0 gives one batch.
    const int shown = _rowCount;
    _rowCount = 0;
    if (_journal.isEmpty())
        _column->addWidget(emptyJournal());
    _column->addSpacing(24);
    _column->addStretch(1);
    addRows(std::max(rowBatch, shown));
    // Centred at most kListWidth wide; rows added later grow it through its layout.
    list->setMaximumWidth(kListWidth);
    auto *centred = new QWidget;
    auto *across = new QHBoxLayout(centred);
    across->setContentsMargins(0, 0, 0, 0);
    across->addWidget(list);
    // The scroll area takes ownership of the new widget and deletes the former one. _column and
    // _rows already point into the new list by now, so neither is left dangling.
    _scroll->setWidget(centred);
    // A scroll bar clamps the value to its range, so a position beyond a list that has become
    // shorter lands at its end.
    _scroll->verticalScrollBar()->setValue(scrolled);
    // A row that is no longer in the list isn't found, and the focus is then left alone.
    if (!focused.isEmpty())
        if (auto *again = _scroll->findChild<QWidget *>(focused))
            again->setFocus();
}

void CallsScreen::addRows(int count) {
    // There is no row layout until a rebuild has got past the login check, yet the scroll bar may
    // already report values.
    if (!_rows)
        return;
    // Stops at the journal's end: 70 entries in batches of 30 give 30, 60 and 70 rows, and a
    // further call adds nothing.
    const int until = std::min<int>(_journal.size(), _rowCount + count);
    for (; _rowCount < until; ++_rowCount)
        _rows->addWidget(callRow(_journal.at(_rowCount)));
}

// Collects the other person of each favourite one-to-one chat and returns a strip of buttons, or
// null when nobody is left, in which case rebuild() adds no strip.
QWidget *CallsScreen::favourites() {
    const qint64 myId = _state.me()->id;
    QList<Member> people;
    for (const Conversation &chat : _state.favoriteChats()) {
        if (chat.isGroup() || chat.isSystem())
            continue;
        // The first member who isn't the user stands for the chat. The break lies outside the
        // contact test, so a first match who isn't a contact drops the chat instead of passing on
        // to another member.
        for (const Member &member : chat.members)
            if (member.userId != myId) {
                if (_state.contacts().count(member.userId))
                    people << member;
                break;
            }
    }
    if (people.isEmpty())
        return nullptr;
    const Theme &theme = Theme::current();
    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("calls-favorites"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    for (const Member &member : people) {
        const QString name = member.displayName;
        auto *item = new CallRowButton;
        item->setObjectName(QStringLiteral("calls-favorite-%1").arg(member.userId));
        item->setAccessibleName(name);
        auto *column = new QVBoxLayout(item);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(4);
        AvatarSpec spec{.name = name, .radius = 28, .userId = member.userId};
        auto *avatar = new Avatar(spec);
        // Presses on the picture pass through to the button beneath it, which then emits clicked;
        // the name label below does the same.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        // Only the part before the first space is drawn, cut to 72 pixels if need be; the
        // accessible name keeps the full name.
        auto *first = new ElidedLabel(name.section(QLatin1Char(' '), 0, 0));
        first->setFont(theme.font(TextStyle::labelLarge));
        first->setColor(theme.color(ColorRole::onSurface));
        first->setAlignment(Qt::AlignHCenter);
        first->setFixedWidth(72);
        first->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(first, 0, Qt::AlignHCenter);
        // Id and name are captured as copies, because member refers into the local list people,
        // which is gone once this method returns.
        connect(item, &QAbstractButton::clicked, this, [this, id = member.userId, name] {
            _state.detach(chooseCallKind(this, _state, id, name), "calls: favourite: ");
        });
        row->addWidget(item);
    }
    row->addStretch(1);
    strip->setWidget(inner);
    // A scroll area is willing to grow, so the strip is held to the height of its content plus 12
    // pixels.
    strip->setFixedHeight(inner->sizeHint().height() + 12);
    return strip;
}

QWidget *CallsScreen::emptyJournal() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("calls-empty"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 48, 24, 24);
    column->setSpacing(8);
    column->addWidget(glyphLabel(QStringLiteral("call"), Theme::current().color(ColorRole::onSurfaceVariant), 48), 0,
                      Qt::AlignHCenter);
    QLabel *title = textLabel(trIn(this, QStringLiteral("calls_empty")), TextStyle::titleMedium, ColorRole::onSurface);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel *hint = textLabel(trIn(this, QStringLiteral("calls_empty_hint")), TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    return box;
}

// Makes one journal row. What the row's handlers need later is captured by value, so a row doesn't
// depend on the entry it was made from.
QWidget *CallsScreen::callRow(const CallEntry &entry) {
    const Theme &theme = Theme::current();
    const qint64 myId = _state.me()->id;
    const Conversation &conversation = entry.conversation;
    const bool missed = entry.missed();
    QString title = entry.peer ? entry.peer->displayName : QString();
    // An entry without a peer, or with a peer whose name is empty, is titled by its conversation.
    if (title.isEmpty())
        title = conversation.displayTitle(myId);

    auto *row = new CallRowButton;
    // The message id makes the name the same after a redraw, which is how rebuild() finds the
    // focused row again.
    row->setObjectName(QStringLiteral("call-%1").arg(entry.message.id));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);
    AvatarSpec spec{.name = title, .radius = 24};
    if (conversation.isGroup()) {
        spec.group = true;
        spec.conversationId = conversation.id;
    } else if (entry.peer) {
        spec.userId = entry.peer->userId;
    }
    auto *avatar = new Avatar(spec);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ElidedLabel(title);
    QFont nameFont = theme.font(TextStyle::bodyLarge);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    name->setColor(theme.color(missed ? ColorRole::error : ColorRole::onSurface));
    texts->addWidget(name);
    auto *second = new QHBoxLayout;
    second->setSpacing(4);
    const QColor muted = theme.color(ColorRole::onSurfaceVariant);
    if (missed)
        second->addWidget(glyphLabel(QStringLiteral("call_missed"), theme.color(ColorRole::error), 16));
    else
        second->addWidget(glyphLabel(entry.outgoing ? QStringLiteral("call_made") : QStringLiteral("call_received"), muted, 16));
    if (entry.video)
        second->addWidget(glyphLabel(QStringLiteral("videocam"), muted, 16));
    QString outcome = trIn(this, callOutcomeKey(entry));
    // A call with no duration shows the outcome alone, without a trailing separator.
    if (entry.durationSeconds > 0)
        outcome += QStringLiteral(" · ") + formatCallDurationShort(entry.durationSeconds);
    auto *outcomeText = new ElidedLabel(outcome);
    outcomeText->setFont(theme.font(TextStyle::bodySmall));
    outcomeText->setColor(muted);
    second->addWidget(outcomeText, 1);
    texts->addLayout(second);
    // The texts take the spare width, which pushes time and button to the end of the row; their
    // elided labels give way first when space is short.
    line->addLayout(texts, 1);

    const QString when = formatShort(locale(), entry.message.createdAt, _state.clock().now());
    QLabel *time = textLabel(when, TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    line->addWidget(time);
    row->setAccessibleName(QStringList{title, outcome, when}.join(QStringLiteral(", ")));

    // The peer is asked for first here, unlike for the avatar: an entry with a peer gets the
    // personal button even if its conversation is a group, and only a group entry without a peer
    // offers the group call.
    if (entry.peer) {
        line->addWidget(personCallButton(this, _state, entry.peer->userId));
    } else if (conversation.isGroup()) {
        CallButton::Options options{.voiceLabel = trIn(this, QStringLiteral("call_start_group")),
                                    .videoLabel = trIn(this, QStringLiteral("call_start_group_video")),
                                    .tooltip = trIn(this, QStringLiteral("calls_new")),
                                    .color = theme.color(ColorRole::primary)};
        // Under a restriction the button is still made, but both callbacks stay empty. signature()
        // includes the restriction flag, so the row is made anew when that changes.
        if (!_state.restriction()) {
            // The capture copies the whole conversation, since the reference leads into _journal,
            // which a rebuild replaces.
            options.voice = [this, conversation] {
                _state.detach(callGroup(this, _state, conversation, false), "calls: group: ");
            };
            options.video = [this, conversation] {
                _state.detach(callGroup(this, _state, conversation, true), "calls: group: ");
            };
        }
        auto *button = new CallButton(std::move(options));
        button->control()->setObjectName(QStringLiteral("call-group-%1").arg(conversation.id));
        line->addWidget(button);
    }
    connect(row, &QAbstractButton::clicked, this,
            [this, conversationId = conversation.id, messageId = entry.message.id] { open(conversationId, messageId); });
    return row;
}

// Names the message to the state first and navigates afterwards. The queued step is dropped if the
// screen is destroyed before it runs, and the captured QPointer turns null if the router is.
void CallsScreen::open(qint64 conversationId, qint64 messageId) {
    _state.openMessage(conversationId, messageId);
    // Queued: the page goes with the navigation.
    QMetaObject::invokeMethod(this, [router = _router, conversationId] {
        if (router)
            router->go(QStringLiteral("/c/%1").arg(conversationId));
    }, Qt::QueuedConnection);
}

// The builder makes a new screen on each call and keeps a reference to state, which therefore has
// to outlive the view.
void mountCallsScreen(toolkit::RouterView &view, AppState &state) {
    toolkit::Router *router = view.router();
    view.setBuilder(QStringLiteral("/calls"), [&state, router](const toolkit::RouteMatch &) -> QWidget * {
        return new ParentBack(new AppShell(state, router, ShellSection::calls, new CallsScreen(state, router)), router);
    });
}
