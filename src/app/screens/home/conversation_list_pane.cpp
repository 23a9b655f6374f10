/*
 * Builds a list of conversations whose upper part scrolls with its rows, while a shrinking header,
 * a selection bar and a round button float above it. The constructor makes the lasting widgets;
 * rebuild() then reads the app state, computes the entries, hands them to the model and refreshes
 * the widgets around them. Changes of the state arrive through rebuildSoon(), which folds a burst
 * into one queued rebuild, while filter, search and the locked row's gestures rebuild at once.
 * Search text, filter and selection live in the shared AppState, so the pane holds only layout,
 * drag and reveal state of its own. Rows must be in the model before widgets are placed in them
 * and measured by sizeBlocks().
 */
#include "screens/home/conversation_list_pane.h"

#include "api/detached.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/encryption/approve_device_dialog.h"
#include "screens/encryption/e2ee_screen.h"
#include "screens/help/assistant_parts.h"
#include "screens/home/chat_text.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/chat_list_view.h"
#include "screens/home/chat_sheet.h"
#include "screens/home/chat_state.h"
#include "screens/home/e2ee_footer.h"
#include "screens/home/favorites_screen.h"
#include "seasonal/season_cap.h"
#include "seasonal/winter_empty.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/router.h"
#include "toolkit/color/legible.h"
#include "toolkit/theme.h"
#include "widgets/app_shell.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/chat_list_parts.h"
#include "widgets/common.h"
#include "widgets/glass.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {


// A full-width row with an icon and a label.
class DrawerRow : public QAbstractButton {
public:
    // Also the end height of the slide in slideLockedRow(), so the animation stops at the height
    // the constructor gives.
    static constexpr int fullHeight = 52;

    DrawerRow(const QString &icon, QWidget *parent) : QAbstractButton(parent), _icon(icon) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(fullHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        if (underMouse())
            painter.fillRect(rect(), theme.color(ColorRole::surfaceContainerLow));
        toolkit::paintIcon(painter, QRectF(26, height() / 2.0 - 12, 24, 24), _icon,
                           theme.color(ColorRole::onSurfaceVariant));
        painter.setFont(theme.font(TextStyle::bodyLarge));
        painter.setPen(theme.color(ColorRole::onSurface));
        // The text starts at 76, right of the icon, and stops 16 short of the edge. Eliding has to
        // use the same room: 76 + 16 = 92, so a row 360 wide leaves 268 for the label.
        painter.drawText(rect().adjusted(76, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(painter.font()).elidedText(text(), Qt::ElideRight, width() - 92));
    }

private:
    QString _icon;
};

QLabel *centredNote(QWidget *parent) {
    auto *label = new QLabel(parent);
    // Plain text keeps characters such as < in a translated note from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(24, 16, 24, 16);
    return label;
}

}  // namespace

namespace {

// The encryption banner's tap: the approval of the first device that waits
// when this device may approve, else the encryption page.
QCoro::Task<> openE2EEBanner(QWidget *pane, AppState &state) {
    // The waiting devices are looked up at the tap, not when the banner was drawn, so a device
    // handled in the meantime is not offered from an old list.
    const QList<E2EEDevice> waiting = state.e2ee().pendingDevices();
    if (state.e2ee().status() == E2EEStatus::ready && !waiting.isEmpty()) {
        const E2EEDevice first = waiting.first();
        // Both the function and the copied device live in the coroutine's frame, so they last
        // until the awaited action has finished.
        const std::function<QCoro::Task<>()> approve = [pane, &state, first]() {
            return approveDeviceDialog(pane, state, first);
        };
        co_await runAction(pane, approve);
        co_return;
    }
    co_await openE2EEScreen(pane, state);
}

} // namespace

// Creates the widgets once and leaves most texts, colours and visibility to rebuild(), called
// directly at the end so that the pane has content before it is first shown. Selection is cleared
// before the changed signal is connected, so that step cannot reach a half-built pane.
ConversationListPane::ConversationListPane(AppState &state, toolkit::Router *router, std::optional<qint64> openId,
                                           QWidget *parent)
    : QWidget(parent), _state(state), _router(router), _openId(openId) {
    setObjectName(QStringLiteral("conversation-list"));
    // A new pane never starts in selection mode.
    if (_state.selectedChats())
        _state.selectChats(std::nullopt);
    const Theme &theme = Theme::current();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Pinned over the top of the list: the header, which shrinks as the list
    // scrolls, and the connection banner.
    _pinned = new QWidget(this);
    // Its header and banner paint all of it: the list scrolling beneath
    // repaints none of it.
    _pinned->setAttribute(Qt::WA_OpaquePaintEvent);
    auto *pinnedColumn = new QVBoxLayout(_pinned);
    pinnedColumn->setContentsMargins(0, 0, 0, 0);
    pinnedColumn->setSpacing(0);
    _header = new ChatListHeader(0, _state.christmas(), _pinned);
    pinnedColumn->addWidget(_header);

    // The top of the list scrolls with it: the encryption banner, the search
    // field, the filters, the locked row and the filter's empty text, below
    // room for the pinned header.
    _top = new QWidget(this);
    _top->setObjectName(QStringLiteral("list-top"));
    auto *topColumn = new QVBoxLayout(_top);
    topColumn->setSpacing(0);

    _connection = new QLabel(_pinned);
    _connection->setObjectName(QStringLiteral("connection-banner"));
    _connection->setAlignment(Qt::AlignCenter);
    _connection->setAutoFillBackground(true);
    _connection->setContentsMargins(0, 4, 0, 4);
    pinnedColumn->addWidget(_connection);

    // The click hands a coroutine to the state's detach(), since a signal handler cannot await it.
    _banner = new TapArea(_top);
    _banner->setObjectName(QStringLiteral("e2ee-banner"));
    _banner->setAutoFillBackground(true);
    connect(_banner, &QAbstractButton::clicked, this, [this] { _state.detach(openE2EEBanner(this, _state), "e2ee banner: "); });
    auto *bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(16, 8, 12, 8);
    auto *bannerIcon = new QLabel(_banner);
    bannerIcon->setPixmap(toolkit::icon(QStringLiteral("lock"), theme.color(ColorRole::onSecondaryContainer), 20)
                              .pixmap(20, 20));
    _bannerText = new QLabel(_banner);
    _bannerText->setTextFormat(Qt::PlainText);
    _bannerText->setWordWrap(true);
    auto *chevron = new QLabel(_banner);
    chevron->setPixmap(toolkit::icon(QStringLiteral("chevron_right"), theme.color(ColorRole::onSecondaryContainer), 20)
                           .pixmap(20, 20));
    bannerRow->addWidget(bannerIcon);
    bannerRow->addWidget(_bannerText, 1);
    bannerRow->addWidget(chevron);
    topColumn->addWidget(_banner);
    _tip = assistantTip(_state, _router, _top);
    topColumn->addWidget(_tip);

    _search = new QLineEdit(_top);
    _search->setObjectName(QStringLiteral("chat-search"));
    _search->setClearButtonEnabled(true);
    // Qt gives the clear button's action this internal object name and offers no accessor for it.
    // If no action bears the name, the loop changes nothing and the button merely lacks the
    // tooltip.
    for (QAction *action : _search->findChildren<QAction *>())
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            action->setToolTip(trIn(this, QStringLiteral("search_clear")));
    // Restores the search kept in the state. This stands before the signal connections below, so
    // it does not run setSearch(), whose rebuild needs widgets that do not exist yet.
    _search->setText(_state.chatSearch);
    _search->addAction(toolkit::icon(QStringLiteral("search"), theme.color(ColorRole::onSurfaceVariant), 20),
                       QLineEdit::LeadingPosition);
    nameFieldIcons(_search);
    _search->setFixedHeight(44);
    // The colours go through the palette: a style sheet's text colour would
    // also give the hint that colour at half strength, too faint to read.
    QPalette searchColors = _search->palette();
    searchColors.setColor(QPalette::Text, theme.color(ColorRole::onSurface));
    searchColors.setColor(QPalette::PlaceholderText, theme.color(ColorRole::onSurfaceVariant));
    _search->setPalette(searchColors);
    // The radius of 22 is half the fixed height of 44, which makes both ends full half circles.
    // Change the two together.
    _search->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 22px; padding: 0 12px; "
                                          "background: %1; }")
                               .arg(theme.color(ColorRole::surfaceContainerHighest).name()));
    // textEdited is sent for the user's typing but not for setText(), so the setText() in
    // setSearch() does not come back through this connection.
    connect(_search, &QLineEdit::textEdited, this, &ConversationListPane::setSearch);
    // The clear button empties the field without an edit signal.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The second condition skips a repeated rebuild when setSearch() has already emptied the
        // stored search, as it does when the user deletes the last character.
        if (text.isEmpty() && !_state.chatSearch.isEmpty())
            setSearch(text);
    });
    auto *searchBox = new QWidget(_top);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(12, 4, 12, 4);
    searchRow->addWidget(_search);
    seasonal::capInSeason(_search, 5, 5.5, 22);
    topColumn->addWidget(searchBox);

    // Made with placeholder values and no callback; rebuild() supplies the real filter, the
    // handler and the unread total.
    _filters = new ChatFilterBar(ChatFilter::all, {}, 0, _top);
    topColumn->addWidget(_filters);

    auto *lockedRow = new DrawerRow(QStringLiteral("lock"), _top);
    lockedRow->setObjectName(QStringLiteral("locked-row"));
    connect(lockedRow, &QAbstractButton::clicked, this, [this] {
        if (_router)
            _router->go(QStringLiteral("/locked"));
    });
    _lockedRow = lockedRow;
    // Starts hidden, which slideLockedRow() reads as height 0, so the first reveal grows from
    // nothing.
    _lockedRow->hide();
    topColumn->addWidget(_lockedRow);

    _filterEmpty = centredNote(_top);
    _filterEmpty->setObjectName(QStringLiteral("filter-empty"));
    topColumn->addWidget(_filterEmpty);

    _model = new ChatItemModel(this);
    _list = makeChatListView(_model, this, &_state);
    _list->setObjectName(QStringLiteral("chat-list"));
    _list->setAccessibleName(trIn(this, QStringLiteral("conversations")));
    // Mouse and wheel events of a scroll area go to its viewport, so the filter for the pull
    // gestures has to sit there and not on the list itself.
    _list->viewport()->installEventFilter(this);
    // Queued: opening a conversation in a narrow window replaces the page,
    // list included, which must not happen inside the list's own mouse handler.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { openItem(index.row()); },
            Qt::QueuedConnection);
    connect(_list, &QListView::activated, this, [this](const QModelIndex &index) { openItem(index.row()); },
            Qt::QueuedConnection);
    // For a scroll area Qt gives this position in viewport coordinates, which is what indexAt()
    // expects, so no mapping is needed. A click below the last row gives an invalid index and
    // opens nothing.
    connect(_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = _list->indexAt(at);
        if (index.isValid())
            contextMenu(index.row());
    });
    // The header takes its new offset first, because placePinned() then reads the height that
    // results from it.
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        _header->setShrinkOffset(value);
        placePinned();
    });
    // The list takes all the height that the pinned footer leaves. The header, the selection bar
    // and the assistant button are in no layout of the pane; placePinned() and placeOverlays() set
    // their geometry by hand.
    column->addWidget(_list, 1);

    _pinnedFooter = new E2EEFooter(_state, true, this);
    column->addWidget(_pinnedFooter);

    _selectionBar = new SelectionPillsBar(this);

    auto *face = new QuorinAvatar(46, true, QuorinFace::assistant);
    auto *assistant = new GlassCircle(62, face, trIn(this, QStringLiteral("assistant")), this);
    assistant->setObjectName(QStringLiteral("assistant-button"));
    connect(assistant, &QAbstractButton::clicked, this, [this] {
        if (_router)
            _router->go(QStringLiteral("/assistant"));
    });
    _assistant = assistant;

    connect(&_state, &AppState::changed, this, &ConversationListPane::rebuildSoon);
    rebuild();
}

// Folds several changes into one rebuild: three changed signals before control returns to the
// event loop set the flag once and queue one call. rebuild() clears the flag again.
void ConversationListPane::rebuildSoon() {
    if (_rebuildDue)
        return;
    _rebuildDue = true;
    // Queued, so the rebuild runs after the code that changed the state has finished. Qt drops the
    // call if the pane is destroyed first.
    QMetaObject::invokeMethod(this, &ConversationListPane::rebuild, Qt::QueuedConnection);
}

// Should ending the selection send changed, rebuildSoon() only queues a call, and that call is
// dropped together with this object.
ConversationListPane::~ConversationListPane() {
    // Leaving the pane always ends selection mode.
    if (_state.selectedChats())
        _state.selectChats(std::nullopt);
}

ChatListQuery ConversationListPane::query() const {
    return chats::listQuery(_state, _openId);
}

// The filter is written straight into the state and the rebuild called here, without waiting for a
// changed signal. A revealed locked row is put away, so each choice of a filter starts with it
// hidden.
void ConversationListPane::setFilter(ChatFilter filter) {
    _state.chatFilter = filter;
    _lockedRowShown = false;
    rebuild();
}

void ConversationListPane::setSearch(const QString &text) {
    // Stored before the field is touched. With an empty text, setText() below triggers the
    // textChanged handler, which then finds the stored search already empty and does not call back
    // into this method.
    _state.chatSearch = text;
    if (_search->text() != text)
        _search->setText(text);
    rebuild();
}

// Enters selection mode, with one chat chosen or none. An empty set and no set differ throughout
// the pane: the empty set means selecting with nothing chosen yet, std::nullopt means not
// selecting.
void ConversationListPane::startSelection(std::optional<qint64> id) {
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    _lockedRowShown = false;
    _state.selectChats(id ? IdSet{*id} : IdSet{});
}

// Works on a copy and hands the whole set back. With {4, 7} chosen, toggling 7 gives {4}, and
// toggling it again gives {4, 7}. Removing the last chat leaves an empty set, so selection mode
// stays on.
void ConversationListPane::toggle(qint64 id) {
    IdSet chosen = _state.selectedChats().value_or(IdSet{});
    if (!chosen.erase(id))
        chosen.insert(id);
    _state.selectChats(chosen);
}

// Decides by the collections of the last rebuild. The gestures call this again for each further
// move or wheel turn, and the early return spares a rebuild once the row is out.
void ConversationListPane::showLocked() {
    if (_lockedRowShown || !mayRevealLockedRow(_collections, query()))
        return;
    _lockedRowShown = true;
    rebuild();
}

void ConversationListPane::dragPulled(qreal pastTop) {
    // Each move reports the whole distance since the press, so the largest value is kept and not a
    // sum. Moves of 10, 30 and 20 leave 30: easing back does not undo a pull.
    _pullDistance = std::max(_pullDistance, pastTop);
    if (_pullDistance >= revealPull)
        showLocked();
}

// Takes the step since the last call, not the total, and hides the locked row once the sum reaches
// hideDrag. The distance is the pointer's travel upwards from where it was pressed, as
// eventFilter() passes it for a negative dy.
void ConversationListPane::dragMovedDown(qreal distance) {
    _downDistance += distance;
    if (_lockedRowShown && _downDistance >= hideDrag) {
        _lockedRowShown = false;
        rebuild();
    }
}

// Also run at a new press, so that distances left from a drag whose release never arrived do not
// count towards the next one.
void ConversationListPane::dragEnded() {
    _pullDistance = 0;
    _downDistance = 0;
    _dragFrom.reset();
}

// Only observes the list's viewport: after its own work it passes the event to the base class, so
// clicking and scrolling go on as usual.
bool ConversationListPane::eventFilter(QObject *watched, QEvent *event) {
    // The empty state changed its content (the season came or went): the room it takes follows.
    if (watched == _emptyView && event->type() == QEvent::LayoutRequest)
        sizeBlocks();
    if (watched != _list->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        // A wheel turn upwards at the top reveals the locked row.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // The filter sees the wheel event before the list scrolls. A turn that brings the list to
        // its top therefore does not reveal the row yet; the next one does.
        if (wheel->angleDelta().y() > 0 && _list->verticalScrollBar()->value() <= 0)
            showLocked();
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (press->button() == Qt::LeftButton) {
            dragEnded();
            _dragFrom = press->position().toPoint();
            // The scroll position at the press decides for the whole drag: one begun further down
            // the list never reveals the row, even if it arrives at the top.
            _dragStartScroll = _list->verticalScrollBar()->value();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!_dragFrom || !(move->buttons() & Qt::LeftButton))
            break;
        // Measured from the press, not from the last move. Downward, dy goes on as it is; upward,
        // the part already counted is taken off: at dy -10 the call adds 10, at -25 it adds 15,
        // and _downDistance stands at 25.
        const int dy = move->position().toPoint().y() - _dragFrom->y();
        if (dy > 0 && _dragStartScroll <= 0)
            dragPulled(dy);
        else if (dy < 0)
            dragMovedDown(-dy - _downDistance);
        break;
    }
    case QEvent::MouseButtonRelease:
        dragEnded();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ConversationListPane::openItem(int row) {
    // The click arrives queued, so a rebuild may have shortened the list since; a row that no
    // longer exists is ignored.
    if (row < 0 || row >= _model->rowCount())
        return;
    // The hit case uses the entry again after openMessage(). A changed signal sent from there only
    // queues a rebuild, so it does not replace the model's entries in the middle of this method.
    const ChatListEntry &entry = _model->entry(row);
    if (entry.dimmed)
        return;
    switch (entry.item.kind) {
    // While selecting, a tap chooses or drops the chat and the open page stays as it is.
    case ChatItemKind::conversation:
        if (_state.selectedChats())
            toggle(entry.item.id);
        else if (_router)
            _router->go(QStringLiteral("/c/%1").arg(entry.item.id));
        break;
    case ChatItemKind::hit:
        // The jump is recorded first, also for the conversation already open beside the list.
        _state.openMessage(entry.item.id, entry.item.messageId);
        if (_router)
            _router->go(QStringLiteral("/c/%1").arg(entry.item.id));
        break;
    case ChatItemKind::archivedRow:
        if (_router)
            _router->go(QStringLiteral("/archived"));
        break;
    // The same test on the listed favourites picks the button's text in rebuild(), so the label
    // and what the tap opens agree.
    case ChatItemKind::favoritesButton:
        if (_collections.listed.isEmpty())
            runDetached(addFavorites(this, _state), lcState(), "favourites: ");
        else
            runDetached(openFavorites(this, _state), lcState(), "favourites: ");
        break;
    default:
        break;
    }
}

void ConversationListPane::contextMenu(int row) {
    const ChatListEntry &entry = _model->entry(row);
    if (entry.item.kind != ChatItemKind::conversation || _state.selectedChats())
        return;
    // Copied out of the entry, because the sheet and its callback outlast this call while a
    // rebuild may replace the entries.
    const qint64 id = entry.item.id;
    // The sheet runs detached and may answer after the pane is gone, hence the guarded pointer in
    // the callback. With no conversation open, the comparison with _openId is false.
    runDetached(showChatSheet(this, _state, _router, id, id == _openId,
                              [pane = QPointer(this), id] {
                                  if (pane)
                                      pane->startSelection(id);
                              }),
                lcState(), "chat sheet: ");
}

// Brings the whole pane in line with the state, from one query and one source taken at the start,
// so header, rows and bars agree with each other. It runs often: header buttons, the list's footer
// and the empty state are kept while they still fit, and made anew only when needed.
void ConversationListPane::rebuild() {
    // Cleared first: a change that comes in while this runs can then queue another rebuild and is
    // not lost.
    _rebuildDue = false;
    const Theme &theme = Theme::current();
    const ChatListQuery q = query();
    const bool selecting = q.selecting();
    const bool rail = railLayout(window()->size());
    const bool pinned = pinFooter(this) && rail;
    // Remembers the layout this build was made for; resizeEvent() compares against it and asks for
    // a rebuild only when it differs.
    _builtFor = {rail, pinned};
    const ChatListSource source = chats::listSource(_state);
    _collections = computeChatList(source, q);
    const QList<ChatItem> items = chatListItems(_collections, q, !pinned);

    // Header.
    if (selecting) {
        // Counts 0 and 1 both use the singular text, and 2 or more the plural one; the number is
        // passed to either.
        const int n = int(_collections.selectedListed.size());
        _header->setTitle(trIn(this, n >= 2 ? QStringLiteral("chats_selected") : QStringLiteral("chats_selected_one"),
                             {{QStringLiteral("n"), QString::number(n)}}));
    } else {
        _header->setTitle(trIn(this, QStringLiteral("conversations")));
    }
    // The header's buttons are replaced only when selection mode flips, so an ordinary update does
    // not swap a button under the pointer. An unset property reads as false, which equals "not
    // selecting"; the separate "built" mark is what gets the buttons made the first time.
    const bool headerWasSelecting = property("headerSelecting").toBool();
    if (!_header->property("built").toBool() || headerWasSelecting != selecting) {
        _header->setProperty("built", true);
        setProperty("headerSelecting", selecting);
        if (selecting) {
            auto *done = new RoundButton(QStringLiteral("check"), trIn(this, QStringLiteral("chats_select_done")), true);
            done->setObjectName(QStringLiteral("select-done"));
            connect(done, &QAbstractButton::clicked, this, [this] { _state.selectChats(std::nullopt); });
            _header->setLeading(done);
            _header->setActions({});
        } else {
            auto *more = new RoundButton(QStringLiteral("more_horiz"), trIn(this, QStringLiteral("more_actions")), false);
            more->setObjectName(QStringLiteral("more-actions"));
            // The button is captured so that the menu can be given it; the connection ends with
            // the button when the header gets another one.
            connect(more, &QAbstractButton::clicked, this, [this, more] {
                runDetached(showChatListMenu(this, _state, _router, more,
                                             [pane = QPointer(this)] {
                                                 if (pane)
                                                     pane->startSelection(std::nullopt);
                                             }),
                            lcState(), "list menu: ");
            });
            _header->setLeading(more);
            auto *add = new RoundButton(QStringLiteral("add"), trIn(this, QStringLiteral("new_message")), true);
            add->setObjectName(QStringLiteral("new-chat"));
            connect(add, &QAbstractButton::clicked, this, [this] {
                if (_router)
                    _router->push(QStringLiteral("/new-chat"));
            });
            _header->setActions({add});
            for (QWidget *button : {static_cast<QWidget *>(more), static_cast<QWidget *>(add)})
                seasonal::capInSeason(button, 8, 5, 7);
        }
    }
    _header->setWinter(_state.christmas());

    // Connection banner.
    _connection->setVisible(!_state.realtimeConnected());
    _connection->setText(trIn(this, _state.startedOffline() ? QStringLiteral("offline_banner")
                                                          : QStringLiteral("reconnecting")));
    QPalette strip = _connection->palette();
    // Small text on a strong colour: held to the higher contrast of small print.
    strip.setColor(QPalette::Window, theme.color(ColorRole::tertiaryContainer));
    strip.setColor(QPalette::WindowText, toolkit::legibleOn(theme.color(ColorRole::onTertiaryContainer),
                                                            theme.color(ColorRole::tertiaryContainer), 7.0));
    _connection->setPalette(strip);
    _connection->setFont(theme.font(TextStyle::bodySmall));

    // Encryption banner.
    const auto bannerKey = e2eeBannerKey(_state);
    _tip->setVisible(_state.assistantTip());
    _banner->setVisible(bannerKey.has_value());
    if (bannerKey) {
        _bannerText->setText(trIn(this, *bannerKey));
        _banner->setAccessibleName(_bannerText->text());
    }
    QPalette bannerPalette = _banner->palette();
    bannerPalette.setColor(QPalette::Window, theme.color(ColorRole::secondaryContainer));
    bannerPalette.setColor(QPalette::WindowText, theme.color(ColorRole::onSecondaryContainer));
    _banner->setPalette(bannerPalette);
    _banner->setEnabled(!selecting);

    // Search and filters.
    _search->setEnabled(!selecting);
    // Filters other than "all" build their text keys from their name: one named x needs
    // filter_x_search here and filter_x_empty below, so a new filter has to bring both texts.
    _search->setPlaceholderText(q.filter == ChatFilter::all
                                    ? trIn(this, QStringLiteral("search_chats"))
                                    : trIn(this, QStringLiteral("filter_") + chatFilterName(q.filter) +
                                                   QStringLiteral("_search")));
    _search->setAccessibleName(_search->placeholderText());
    _search->setAttribute(Qt::WA_InputMethodEnabled, true);
    // With the private keyboard setting, the hint asks the input method not to store what is typed
    // in its dictionaries.
    _search->setInputMethodHints(_state.device().privateKeyboard() ? Qt::ImhSensitiveData : Qt::ImhNone);
    // While selecting, the bar gets an empty function in place of the handler, besides being
    // disabled below.
    _filters->update(q.filter, selecting ? ChatFilterBar::Select{} : [this](ChatFilter f) { setFilter(f); },
                     _collections.unreadTotal);
    _filters->setEnabled(!selecting);
    // With an accessibility client active the row counts as revealed, since the pull that normally
    // brings it out is a pointer gesture. showsLockedRow() still has the last word.
    slideLockedRow(showsLockedRow(_collections, q, rail, _lockedRowShown || QAccessible::isActive()));
    static_cast<QAbstractButton *>(_lockedRow)->setText(trIn(this, QStringLiteral("locked_chats")));
    _filterEmpty->setVisible(showsFilterEmptyText(_collections, q));
    _filterEmpty->setText(trIn(this, QStringLiteral("filter_") + chatFilterName(q.filter) + QStringLiteral("_empty")));

    // The rows, below the top of the list; the empty state replaces them.
    const QLocale locale = this->locale();
    const ChatEmptyState empty = chatEmptyState(_collections, items, q, !_state.contacts().empty());
    QList<ChatListEntry> entries;
    entries.reserve(items.size() + 1);
    // Row 0 is the block that holds _top, with or without chats, and the widget placement below
    // relies on it. Five items give six entries; an empty state gives just two, the top and the
    // empty block, because the loop then runs over an empty list.
    entries.append(ChatListEntry{ChatItem{ChatItemKind::block, QStringLiteral("list-top")}});
    if (empty != ChatEmptyState::none)
        entries.append(ChatListEntry{ChatItem{ChatItemKind::block, QStringLiteral("list-empty")}});
    for (const ChatItem &item : empty == ChatEmptyState::none ? items : QList<ChatItem>{}) {
        ChatListEntry entry;
        entry.item = item;
        // Without a default case, the compiler can warn when a new kind is added and not handled.
        // Conversations and hits get their content from the two sources passed to the model, while
        // blocks and the footer stand for widgets.
        switch (item.kind) {
        case ChatItemKind::conversation:
        case ChatItemKind::hit:
        case ChatItemKind::footer:
        case ChatItemKind::block:
            break;
        case ChatItemKind::searchHeader:
            entry.text = trIn(this, QStringLiteral("conversations"));
            break;
        case ChatItemKind::hitsHeader:
            entry.text = trIn(this, QStringLiteral("search_messages"));
            break;
        case ChatItemKind::favoritesButton:
            entry.text = trIn(this, _collections.listed.isEmpty() ? QStringLiteral("favorites_add")
                                                                  : QStringLiteral("favorites_manage"));
            break;
        case ChatItemKind::archivedRow:
            entry.text = trIn(this, QStringLiteral("archived_chats"));
            entry.badge = _collections.archivedUnread;
            // openItem() ignores dimmed entries, so the archive cannot be opened in the middle of
            // a selection.
            entry.dimmed = selecting;
            break;
        case ChatItemKind::searchLimited:
            entry.text = trIn(this, QStringLiteral("search_limited"), {{QStringLiteral("count"), QStringLiteral("100")}});
            break;
        }
        entries.append(entry);
    }
    // Keyed by conversation and message together, as in "12-345". The dash keeps pairs such as 1
    // and 23 apart from 12 and 3.
    QHash<QString, MessageHit> hits;
    for (const MessageHit &hit : std::as_const(_collections.hits))
        hits.insert(QStringLiteral("%1-%2").arg(hit.message.conversationId).arg(hit.message.id), hit);
    // Handed to the model, which may call it after this method has returned, so hits, locale and
    // time are captured by value. If the conversation or the hit is not found, the view carries
    // only the two ids.
    const auto hitSource = [this, hits, locale, now = source.now](qint64 conversationId, qint64 messageId) {
        const auto found = _state.conversations().find(conversationId);
        const auto hit = hits.constFind(QStringLiteral("%1-%2").arg(conversationId).arg(messageId));
        if (found == _state.conversations().end() || hit == hits.constEnd())
            return HitView{conversationId, messageId};
        return chats::hitView(_state, found->second, *hit, locale, now);
    };
    // Converts the set but keeps the difference between no selection mode and a selection with
    // nothing in it.
    const auto selected = q.selected ? std::optional<QSet<qint64>>(QSet<qint64>(q.selected->begin(), q.selected->end()))
                                     : std::nullopt;
    // The rows have to exist before a widget can be put in one. Qt deletes the widget a row held
    // when another is set, even if it is the same one, so _top is set only where it is not already
    // in place.
    _model->setEntries(entries, tileSource(_state, locale, _openId, selected), hitSource);

    // The widgets in their rows.
    if (_list->indexWidget(_model->index(0)) != _top)
        _list->setIndexWidget(_model->index(0), _top);
    // The row is looked up by key, since its position changes with the number of chats, and a
    // negative result means there is no such row. The footer is made without a parent; the list
    // adopts it when it is placed.
    const int footerRow = _model->rowOf(QStringLiteral("e2ee-footer"));
    if (footerRow >= 0 && !_listFooter) {
        _listFooter = new E2EEFooter(_state, false);
        _list->setIndexWidget(_model->index(footerRow), _listFooter);
    }
    if (empty != ChatEmptyState::none)
        showEmptyState(empty);
    // Comes after showEmptyState(), because it measures the empty view that call may just have
    // replaced.
    sizeBlocks();

    _pinnedFooter->setVisible(pinned && showsPinnedFooter(q, true));

    // Selection bar and assistant button.
    const QList<qint64> ids = _collections.selectedListed;
    const bool anyUnread = std::any_of(ids.begin(), ids.end(),
                                       [this](qint64 id) { return _state.unreadCount(id) > 0; });
    // Wraps an action for the selection bar. The returned function does nothing once the pane is
    // gone; otherwise it starts the task detached, with the given text for its messages.
    const auto run = [pane = QPointer(this)](auto makeTask, const char *what) {
        return [pane, makeTask, what] {
            if (pane)
                runDetached(makeTask(pane.data()), lcState(), what);
        };
    };
    // Each action holds its own copy of the ids, so it works on the selection shown at this
    // rebuild. The next rebuild hands the bar new actions.
    const auto archive = run([ids](ConversationListPane *p) { return archiveChats(p, p->_state, ids); }, "archive: ");
    const auto remove = run(
        [ids](ConversationListPane *p) { return deleteChats(p, p->_state, p->_router, ids, p->_openId); }, "delete: ");
    // Stays empty when none of the chosen chats has unread messages, and is passed on in that
    // form.
    std::function<void()> read;
    if (anyUnread)
        read = run(
            [ids](ConversationListPane *p) {
                // Selection mode ends before the chats are marked; the ids were copied beforehand,
                // so clearing the selection does not empty them.
                p->_state.selectChats(std::nullopt);
                return markChatsRead(p->_state, ids);
            },
            "read: ");
    _selectionBar->update(selecting && !ids.isEmpty(), chatSelectionPills(archive, remove, read));
    _assistant->setVisible(_state.me() && _state.me()->assistantAvailable() && !selecting);
    // Last, because it reads whether the pinned footer and the selection bar are shown, which the
    // lines above have just settled.
    placeOverlays();
}

void ConversationListPane::showEmptyState(ChatEmptyState empty) {
    const QString text = empty == ChatEmptyState::noResults         ? QStringLiteral("no_results")
                         : empty == ChatEmptyState::noConversations ? QStringLiteral("no_conversations")
                                                                    : QStringLiteral("no_conversations_contacts");
    // Needs the "list-empty" row, so it may be called only after setEntries() and with a state
    // other than none.
    const QModelIndex row = _model->index(_model->rowOf(QStringLiteral("list-empty")));
    // Keeps the view when it is still in its row and shows the same state; otherwise each rebuild
    // would replace it and its button.
    if (_emptyView && _list->indexWidget(row) == _emptyView && _emptyView->property("state").toInt() == int(empty))
        return;
    // Stays null for a search without results, where there is nothing to offer. Without contacts
    // the button leads to adding one, otherwise to a new chat.
    KitButton *button = nullptr;
    if (empty != ChatEmptyState::noResults) {
        const bool noContacts = empty == ChatEmptyState::noConversations;
        button = new KitButton(trIn(this, noContacts ? QStringLiteral("add_contact_title") : QStringLiteral("new_chat")),
                               KitButton::Style::filled);
        button->setObjectName(noContacts ? QStringLiteral("empty-add-contact") : QStringLiteral("empty-new-chat"));
        button->setLeadingIcon(noContacts ? QStringLiteral("person_add") : QStringLiteral("edit"));
        connect(button, &QAbstractButton::clicked, this, [this, noContacts] {
            if (_router)
                _router->push(noContacts ? QStringLiteral("/contacts/add") : QStringLiteral("/new-chat"));
        });
    }
    // In the season a winter vignette stands above the text; the empty state follows the season by itself.
    auto *view = new seasonal::WinterEmpty(trIn(this, text), {}, {}, button);
    view->setObjectName(QStringLiteral("empty-view"));
    view->setProperty("state", int(empty));
    // Lets eventFilter() hear the view's layout requests, so its row is measured again when its
    // content changes.
    view->installEventFilter(this);
    // The list deletes the widget it replaces.
    _list->setIndexWidget(row, view);
    _emptyView = view;
}

// Called at each rebuild with the wanted state; only a change of that state starts a slide, so a
// rebuild during the 220 ms does not restart it.
void ConversationListPane::slideLockedRow(bool shown) {
    if (shown == _lockedRowTarget)
        return;
    _lockedRowTarget = shown;
    if (_lockedRowSlide)
        _lockedRowSlide->stop();
    // Starts from the height the row has now. If a reveal is reversed at 30, the row shrinks from
    // 30 to 0 without first jumping to full height.
    const int from = _lockedRow->isHidden() ? 0 : _lockedRow->height();
    _lockedRow->show();
    // The row grows from the top of its place and shrinks back into it.
    _lockedRowSlide = toolkit::motion::animate(
        _lockedRow, from, shown ? DrawerRow::fullHeight : 0, std::chrono::milliseconds(220),
        [this, shown](const QVariant &value) {
            _lockedRow->setFixedHeight(value.toInt());
            // A reveal also begins at height 0, so the row is hidden only when the slide is
            // closing.
            if (!shown && value.toInt() == 0)
                _lockedRow->hide();
            // The row lies inside the list's first block, so that block is measured again at each
            // step and the chats below move along.
            sizeBlocks();
        },
        QEasingCurve::OutCubic);
}

// Fits the two widget rows to their content. The top reserves the header's tallest extent, not its
// present one, so scrolling does not change the height of what is scrolled. The banner is tested
// with isHidden(), because isVisible() would be false for any child until the pane itself is
// shown.
void ConversationListPane::sizeBlocks() {
    // Room for the pinned header at its tallest and the connection banner.
    const int pinnedHeight = _header->maxExtent() + (_connection->isHidden() ? 0 : _connection->sizeHint().height());
    _top->layout()->setContentsMargins(0, pinnedHeight, 0, 0);
    // Read after the margin is set, as the hint includes it.
    const int topHeight = _top->sizeHint().height();
    // The empty state fills what the list leaves below its top, without scrolling.
    int emptyHeight = 0;
    if (_emptyView && _model->rowOf(QStringLiteral("list-empty")) >= 0) {
        // At least its own height: the winter vignette above the text then scrolls with the list.
        emptyHeight = std::max({160, _emptyView->minimumSizeHint().height(), _list->viewport()->height() - topHeight});
        _emptyView->setFixedHeight(emptyHeight);
    }
    // This runs at each resize, rebuild and slide step, so the list is laid out again only when a
    // height differs. With a viewport of 700 and a top of 220 the empty state gets 480; with a top
    // of 600 it gets at least 160 and the list scrolls.
    if (topHeight != _blockHeights.first || emptyHeight != _blockHeights.second) {
        _blockHeights = {topHeight, emptyHeight};
        _list->doItemsLayout();
    }
    placePinned();
}

// _pinned is in no layout, so its width follows the pane and its height follows its own size hint,
// which the header and the banner both affect. An unchanged geometry is left alone, as this runs
// at each scroll step.
void ConversationListPane::placePinned() {
    const QRect place(0, 0, width(), _pinned->sizeHint().height());
    if (_pinned->geometry() != place)
        _pinned->setGeometry(place);
}

// A widget can be shown many times, so the back handler is added only while none is active. It
// returns false outside selection mode, leaving the request to others.
void ConversationListPane::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A back request while selecting ends the selection and stays here.
    if (!_back.active())
        _back = toolkit::BackDispatcher::of(this).add(
            [this] {
                if (!_state.selectedChats())
                    return false;
                _state.selectChats(std::nullopt);
                return true;
            },
            toolkit::BackDispatcher::page + 1);
}

// The rebuild is only asked for when the window crosses into another layout; sizes and overlay
// positions follow each resize directly.
void ConversationListPane::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The locked row and the footer's place follow the window's layout.
    const bool rail = railLayout(window()->size());
    if (std::pair(rail, pinFooter(this) && rail) != _builtFor)
        rebuildSoon();
    sizeBlocks();
    placeOverlays();
}

void ConversationListPane::placeOverlays() {
    // The shell's floating tab bar covers the bottom of the pane.
    int barInset = 0;
    // Walks up the parents to the nearest shell. A pane outside any shell keeps an inset of 0.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget())
        if (auto *shell = qobject_cast<AppShell *>(up)) {
            barInset = shell->barInset();
            break;
        }
    // The overlays stand on the pinned footer if it shows, else on the pane's lower edge, less the
    // tab bar. With a height of 800, no footer and an inset of 80, bottom is 720: the selection
    // bar starts at 652 and the button at 646.
    const int bottom = (_pinnedFooter->isVisible() ? _pinnedFooter->y() : height()) - barInset;
    // The order of the raises is the stacking order: the assistant button ends on top of the
    // selection bar, and both lie above the pinned header.
    _pinned->raise();
    _selectionBar->setHomeGeometry(QRect(0, bottom - 68, width(), 68));
    _selectionBar->raise();
    _assistant->setGeometry(width() - 16 - 62, bottom - 12 - 62, 62, 62);
    _assistant->raise();
    // Leaves room below the last row so that it can scroll clear of what floats there: with an
    // inset of 80, 176 while the selection bar shows and 96 otherwise. The cast relies on
    // makeChatListView() having made a ChatListView.
    static_cast<ChatListView *>(_list)->setBottomInset((_selectionBar->shown() ? 96 : 16) + barInset);
}
