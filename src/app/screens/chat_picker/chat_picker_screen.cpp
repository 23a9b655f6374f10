/*
 * Shows chats and contacts as toggle rows, keeps the picked ones in _selection and, on confirm,
 * runs the caller's action for them one after another. A tap, a change of AppState or a switch of
 * the search mode goes through rebuild(), which makes the rows and the picked line anew from
 * _state, the search text, _selection and _busy. Since old rows are deleted at once, a row's click
 * reaches toggle() through the event loop. confirm() holds _busy while it works, which freezes the
 * selection; full success closes the overlay with the chat ids.
 */
#include "screens/chat_picker/chat_picker_screen.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/home/chat_text.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/chat_list_parts.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/level_tag.h"
#include "widgets/text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// A row of the picker: a toggle that a tap, Enter or Space flips.
class PickerRow : public QAbstractButton {
public:
    explicit PickerRow(QWidget *parent = nullptr) : QAbstractButton(parent) {
        setCheckable(true);
        // As wide as the list, whatever its texts ask for.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
    // The vertical size policy is fixed, so this height is the row's height. The fixed size serves
    // until row() has given the button its layout.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 56); }

protected:
    // Paints just the tint for focus or hover; the avatar, texts and tick are child widgets that
    // paint themselves. A row with both gets the stronger focus tint.
    void paintEvent(QPaintEvent *) override {
        if (!hasFocus() && !underMouse())
            return;
        QColor state = Theme::current().color(ColorRole::onSurface);
        state.setAlphaF(hasFocus() ? 0.12 : 0.08);
        QPainter(this).fillRect(rect(), state);
    }
};

QLabel *heading(const QString &text) {
    QLabel *label = plainTextLabel(text, TextStyle::labelLarge, ColorRole::onSurfaceVariant);
    label->setContentsMargins(16, 16, 16, 8);
    return label;
}

} // namespace

ChatPickerScreen::ChatPickerScreen(AppState &state, Options options, QWidget *parent)
    : QWidget(parent), _state(state), _options(std::move(options)) {
    setObjectName(QStringLiteral("chat-picker"));
    setAutoFillBackground(true);
    const Theme &theme = Theme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    QToolButton *back = makeBackArrow(trIn(this, QStringLiteral("close")), bar);
    back->setObjectName(QStringLiteral("back"));
    // Closes with an empty result, where a completed confirm gives a list of chat ids.
    connect(back, &QToolButton::clicked, this, [this] { toolkit::OverlayHost::finish(this, {}); });
    barRow->addWidget(back);
    auto *titles = new QWidget(bar);
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    _title = plainTextLabel(trIn(this, _options.title), TextStyle::titleLarge, ColorRole::onSurface);
    _title->setObjectName(QStringLiteral("picker-title"));
    _subtitle = plainTextLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _subtitle->setObjectName(QStringLiteral("picker-count"));
    // Shares a column with the title and the count; rebuildBar() decides which of them show.
    _search = new QLineEdit(titles);
    _search->setObjectName(QStringLiteral("picker-search"));
    _search->setPlaceholderText(trIn(this, QStringLiteral("search")));
    _search->setAccessibleName(_search->placeholderText());
    _search->setFrame(false);
    _search->setFont(theme.font(TextStyle::titleMedium));
    titleColumn->addWidget(_title);
    titleColumn->addWidget(_subtitle);
    titleColumn->addWidget(_search);
    barRow->addWidget(titles, 1);
    _searchToggle = new QToolButton(bar);
    _searchToggle->setObjectName(QStringLiteral("picker-search-toggle"));
    _searchToggle->setAutoRaise(true);
    _searchToggle->setIconSize(QSize(24, 24));
    connect(_searchToggle, &QToolButton::clicked, this, [this] { setSearching(!_searching); });
    barRow->addWidget(_searchToggle);
    column->addWidget(bar);
    // Typing rebuilds the lists alone. The field itself isn't made anew, so it keeps its text,
    // cursor and focus.
    connect(_search, &QLineEdit::textChanged, this, &ChatPickerScreen::rebuildLists);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("picker-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lists = new QWidget;
    new QVBoxLayout(_lists);
    _lists->layout()->setContentsMargins(0, 0, 0, 16);
    _lists->layout()->setSpacing(0);
    scroll->setWidget(new PageBody(_lists, 720));
    column->addWidget(scroll, 1);

    // The raised bar at the bottom: the caller's header, then what is picked and the confirm button.
    _bottom = new QWidget(this);
    // Lives as long as the screen; rebuildBottom() replaces the picked line inside it and leaves
    // the caller's header in place.
    _bottom->setObjectName(QStringLiteral("picker-bottom"));
    _bottom->setAutoFillBackground(true);
    QPalette raised = _bottom->palette();
    raised.setColor(QPalette::Window, theme.color(ColorRole::surfaceContainer));
    _bottom->setPalette(raised);
    auto *bottomColumn = new QVBoxLayout(_bottom);
    bottomColumn->setContentsMargins(16, 12, 16, 12);
    bottomColumn->setSpacing(12);
    // Adding the header to the layout makes it a child of the bottom bar, which then owns it and
    // deletes it with the screen.
    if (_options.header)
        bottomColumn->addWidget(_options.header);
    column->addWidget(_bottom);

    // New messages, renamed chats or changed contacts show up while the picker is open; the
    // selection survives, as it is kept apart from the rows.
    connect(&state, &AppState::changed, this, &ChatPickerScreen::rebuild);
    // Does the first build as well: it sets the toggle's icon and names, then calls rebuild(). It
    // must stay last, since rebuild() uses the widgets made above.
    setSearching(false);
}

void ChatPickerScreen::rebuild() {
    rebuildBar();
    rebuildLists();
    rebuildBottom();
}

// Leaving the search clears its text, so the lists return to everything on offer. Clearing a
// non-empty field already rebuilds the lists through textChanged; the full rebuild() below also
// updates the bar.
void ChatPickerScreen::setSearching(bool on) {
    _searching = on;
    if (!on)
        _search->clear();
    const QString tip = trIn(this, on ? QStringLiteral("close") : QStringLiteral("search"));
    _searchToggle->setIcon(toolkit::icon(on ? QStringLiteral("close") : QStringLiteral("search"),
                                         Theme::current().color(ColorRole::onSurfaceVariant), 24));
    _searchToggle->setToolTip(tip);
    _searchToggle->setAccessibleName(tip);
    // Runs before the focus call, because it is what makes the field visible.
    rebuild();
    if (on)
        _search->setFocus();
}

// The count shows when something is picked and the search is closed, as the search field takes the
// place of both labels.
void ChatPickerScreen::rebuildBar() {
    _title->setVisible(!_searching);
    _subtitle->setVisible(!_searching && !_selection.isEmpty());
    _subtitle->setText(trIn(this, QStringLiteral("n_selected"), {{QStringLiteral("n"), QString::number(_selection.size())}}));
    _search->setVisible(_searching);
}

// Deletes the old rows and makes new ones for the current state and search text. Must not run
// inside a row's own signal, as that row is deleted here.
void ChatPickerScreen::rebuildLists() {
    // The keyboard stays on the row it was on.
    const QWidget *now = QApplication::focusWidget();
    // Remembered by object name, since the widget itself is about to go. The name stays empty when
    // the focus is elsewhere, such as in the search field, and then the focus isn't moved.
    const QString focused = now && _lists->isAncestorOf(now) ? now->objectName() : QString();
    auto *layout = static_cast<QVBoxLayout *>(_lists->layout());
    // takeAt() hands over the item but not its widget, so both are deleted, the widget first as it
    // is reached through the item. The stretch at the end has no widget, and deleting null does
    // nothing.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ChatPickerLists lists = ChatPickerLists::of(_state, _search->text(), _options.filter);
    // 0 stands for no signed-in user, as in ChatPickerLists::of().
    const qint64 myId = _state.me() ? _state.me()->id : 0;
    if (lists.chats.isEmpty() && lists.contacts.isEmpty()) {
        QLabel *none = plainTextLabel(trIn(this, QStringLiteral("no_results")), TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
        none->setObjectName(QStringLiteral("picker-no-results"));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(16, 48, 16, 48);
        layout->addWidget(none);
        return;
    }
    if (!lists.chats.isEmpty())
        layout->addWidget(heading(trIn(this, QStringLiteral("recent_chats"))));
    for (const Conversation &conversation : lists.chats)
        layout->addWidget(chatRow(conversation, myId));
    if (!lists.contacts.isEmpty())
        layout->addWidget(heading(trIn(this, QStringLiteral("other_contacts"))));
    for (const UserInfo &contact : lists.contacts)
        layout->addWidget(contactRow(contact));
    // Takes the spare height, so a short list stays at the top.
    layout->addStretch();
    // A row added to the shown list shows only later: it takes the focus once shown.
    if (!focused.isEmpty())
        if (auto *again = _lists->findChild<QWidget *>(focused)) {
            again->show();
            again->setFocus();
        }
}

// A direct chat shows its peer's avatar, tag and badge. A group has no peer and gets a line with
// its members' first names instead.
QWidget *ChatPickerScreen::chatRow(const Conversation &conversation, qint64 myId) {
    const std::optional<Member> peer =
        conversation.isGroup() ? std::nullopt : conversation.other(myId);
    AvatarSpec spec;
    spec.name = conversation.displayTitle(myId);
    spec.group = conversation.isGroup();
    spec.conversationId = conversation.id;
    if (peer)
        spec.userId = peer->userId;
    const QFont font = Theme::current().font(TextStyle::bodyLarge);
    auto *title = new NameWithTag(spec.name, font, peer ? std::optional<qint64>(peer->userId) : std::nullopt,
                                  peer ? peer->badge : QString());
    // Carries the chat id and no user id, even for a direct chat. Entries compare by both ids, so
    // each rebuild has to fill them the same way or the row would lose its tick.
    const ChatPickerEntry entry{conversation.id, spec.name, std::nullopt};
    const QString subtitle = conversation.isGroup() ? groupMembersLine(conversation, myId) : QString();
    // The name must be unique in the list, as the focus is restored by it. Chat 12 and user 12
    // stay apart through their prefixes.
    return row(QStringLiteral("pick-chat-%1").arg(conversation.id), entry, new Avatar(spec), title, subtitle);
}

// Its entry has no chat id, which tells confirm() to open a direct chat with this user first.
QWidget *ChatPickerScreen::contactRow(const UserInfo &contact) {
    AvatarSpec spec;
    spec.name = contact.displayName;
    spec.userId = contact.id;
    const QFont font = Theme::current().font(TextStyle::bodyLarge);
    auto *title = new NameWithTag(contact.displayName, font, contact.id, contact.badge);
    const ChatPickerEntry entry{std::nullopt, contact.displayName, contact.id};
    return row(QStringLiteral("pick-user-%1").arg(contact.id), entry, new Avatar(spec), title, QString());
}

// Builds the shared shape of both kinds of row: avatar, title with an optional second line, and
// tick.
QWidget *ChatPickerScreen::row(const QString &key, const ChatPickerEntry &entry, QWidget *avatar, QWidget *title,
                               const QString &subtitle) {
    auto *button = new PickerRow;
    button->setObjectName(key);
    // The tick and the checked state come from _selection, not from the click, so a new row
    // matches what is picked.
    const bool selected = _selection.contains(entry);
    button->setChecked(selected);
    button->setAccessibleName(entry.name);
    button->setAccessibleDescription(subtitle);
    auto *line = new QHBoxLayout(button);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(16);
    line->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title);
    if (!subtitle.isEmpty()) {
        auto *members = new ElidedLabel(subtitle, button);
        members->setFont(Theme::current().font(TextStyle::bodySmall));
        members->setColor(Theme::current().color(ColorRole::onSurfaceVariant));
        texts->addWidget(members);
    }
    line->addLayout(texts, 1);
    line->addWidget(new SelectionTick(selected));
    // The row stands for its parts: a screen reader reads the row alone.
    for (QWidget *part : button->findChildren<QWidget *>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The entry is captured by value, because the one passed in is gone by the time of a click.
    // With the screen as the timer's context, a call still pending when the screen goes is
    // dropped.
    connect(button, &QAbstractButton::clicked, this, [this, entry] {
        // The row goes away with the rebuild: after its own click.
        QTimer::singleShot(0, this, [this, entry] { toggle(entry); });
    });
    return button;
}

// Taps are ignored during a confirm, so _selection still matches the list that confirm() copied
// when it comes to compare results.
void ChatPickerScreen::toggle(const ChatPickerEntry &entry) {
    if (_busy)
        return;
    _selection = toggledEntry(_selection, entry);
    rebuild();
}

// Replaces the line with the picked names and the confirm button. With nothing picked, the bar
// stays for the caller's header or hides if there is none.
void ChatPickerScreen::rebuildBottom() {
    delete _picked;
    // Reset at once, because the early return below would otherwise leave a dangling pointer for
    // the next call to delete.
    _picked = nullptr;
    _bottom->setVisible(_options.header || !_selection.isEmpty());
    if (_selection.isEmpty())
        return;
    _picked = new QWidget(_bottom);
    auto *line = new QHBoxLayout(_picked);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    QStringList names;
    for (const ChatPickerEntry &entry : _selection)
        names.append(entry.name);
    auto *picked = new ElidedLabel(names.join(QStringLiteral(", ")), _picked);
    picked->setMaxLines(2);
    picked->setObjectName(QStringLiteral("picker-picked"));
    picked->setFont(Theme::current().font(TextStyle::titleMedium));
    line->addWidget(picked, 1);
    const QString tip = trIn(this, _options.confirmLabel);
    auto *confirmButton = new RoundButton(_options.confirmIcon, tip, true, _picked);
    confirmButton->setObjectName(QStringLiteral("picker-confirm"));
    // During a confirm the button is disabled and a progress ring stands beside it; the rebuild at
    // the end of a failed confirm brings the button back.
    confirmButton->setEnabled(!_busy);
    line->addWidget(confirmButton);
    if (_busy)
        line->addWidget(new ProgressRing(Theme::current().color(ColorRole::primary), _picked));
    connect(confirmButton, &QAbstractButton::clicked, this,
            [this] { runDetached(confirm(), lcState(), "chat picker: "); });
    // Added at the end of the column, so it comes below the header if there is one.
    static_cast<QVBoxLayout *>(_bottom->layout())->addWidget(_picked);
}

// Serves the picked entries in the order they were picked. The screen may close during the wait,
// so what the work needs is copied out of it first.
QCoro::Task<> ChatPickerScreen::confirm() {
    if (_selection.isEmpty() || _busy)
        co_return;
    // Set before rebuild(), which reads it to disable the button and show the ring.
    _busy = true;
    rebuild();
    QPointer<ChatPickerScreen> self(this);
    AppState &state = _state;
    const QList<ChatPickerEntry> picked = _selection;
    const auto action = _options.action;
    // Shared with the work below, so it can be read here after the wait to see how far the work
    // got.
    auto done = std::make_shared<QList<qint64>>();
    // Captures no screen pointer. It is kept in a local across the wait because a coroutine made
    // from a lambda reads its captures from the lambda object.
    const std::function<QCoro::Task<>()> serve = [&state, picked, action, done]() -> QCoro::Task<> {
        for (const ChatPickerEntry &entry : picked) {
            qint64 id = 0;
            if (entry.convId)
                id = *entry.convId;
            else
                id = co_await state.openDirect(*entry.userId);
            // The id is noted after the action has completed. An exception ends the loop, so done
            // holds just the chats finished before it.
            co_await action(id);
            done->append(id);
        }
    };
    co_await runAction(this, serve);
    // The screen went away during the wait: its members can't be touched and there is no overlay
    // left to finish.
    if (!self)
        co_return;
    // Equal sizes mean that each picked entry was served. The overlay then closes with the chat
    // ids, including those of direct chats opened on the way.
    if (done->size() == picked.size()) {
        QVariantList ids;
        for (qint64 id : *done)
            ids.append(id);
        toolkit::OverlayHost::finish(this, ids);
        co_return;
    }
    // Cleared before the rebuild below, so the new confirm button is enabled for another try.
    _busy = false;
    // With chats 5, 8 and 9 picked and a failure at 8, done holds 5, so 8 and 9 stay picked and
    // the next confirm doesn't serve 5 again.
    QList<ChatPickerEntry> left;
    for (const ChatPickerEntry &entry : _selection)
        if (!entry.convId || !done->contains(*entry.convId))
            left.append(entry);
    _selection = left;
    rebuild();
}
