/*
 * Shows conversation rows in a list view that recognises a long press, and provides the helpers
 * that set it up, fill it and connect it. A left press on a row starts a timer; movement or
 * release stops it, and if it runs out the view emits customContextMenuRequested, the signal of a
 * secondary click, so one handler serves both. makeChatListView builds the view, tileEntries gives
 * the model its rows, and tileSource answers what a row shows when asked for its id.
 * connectTileActions then turns clicks into navigation and menu requests into the sheet.
 */
#include "screens/home/chat_list_view.h"

#include "api/detached.h"
#include "screens/home/chat_avatar_pictures.h"
#include "screens/home/chat_list_accessible.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/chat_sheet.h"
#include "screens/home/chat_state.h"
#include "screens/home/chat_tile_delegate.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/router.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

ChatListView::ChatListView(ChatItemModel *model, QWidget *parent) : QListView(parent), _hold(new QTimer(this)) {
    // A function-local static runs its initialiser once per process, so the factory is installed
    // with the first view and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&ChatListAccessible::factory);
        return true;
    }();
    Q_UNUSED(accessible);
    setModel(model);
    _hold->setSingleShot(true);
    _hold->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(_hold, &QTimer::timeout, this, [this] {
        // Set before the signal goes out, so that the release ending this press is already known
        // to belong to a long press.
        _held = true;
        Q_EMIT customContextMenuRequested(_pressedAt);
    });
}

// Setting the current index does not emit activated, so it is emitted by hand and reaches the same
// slots as the Enter key.
void ChatListView::activateRow(int row) {
    const QModelIndex index = model()->index(row, 0);
    setCurrentIndex(index);
    Q_EMIT activated(index);
}

void ChatListView::focusRow(int row) {
    setCurrentIndex(model()->index(row, 0));
    setFocus(Qt::OtherFocusReason);
}

void ChatListView::showRowMenu(int row) {
    setCurrentIndex(model()->index(row, 0));
    // Handlers find the row again with indexAt, so the point must lie inside the row; its centre
    // does.
    Q_EMIT customContextMenuRequested(visualRect(currentIndex()).center());
}

void ChatListView::contextMenuEvent(QContextMenuEvent *event) {
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid()) {
        event->accept();
        showRowMenu(currentIndex().row());
        return;
    }
    QListView::contextMenuEvent(event);
}

void ChatListView::mousePressEvent(QMouseEvent *event) {
    // Cleared on every press, so a long press whose release never arrived cannot swallow the
    // release of this one.
    _held = false;
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        _pressedAt = event->position().toPoint();
        _hold->start();
    }
    QListView::mousePressEvent(event);
}

// The distance is the sum of both axes: with a drag distance of 10, moving 6 across and 5 down
// makes 11 and ends the hold.
void ChatListView::mouseMoveEvent(QMouseEvent *event) {
    // A press that moves is a drag, not a long press.
    if (_hold->isActive() &&
        (event->position().toPoint() - _pressedAt).manhattanLength() > QApplication::startDragDistance())
        _hold->stop();
    QListView::mouseMoveEvent(event);
}

void ChatListView::mouseReleaseEvent(QMouseEvent *event) {
    _hold->stop();
    // Reads and clears the flag in one step. The base class does not see this release, so it emits
    // no click, and the view's state has to be reset here instead.
    if (std::exchange(_held, false)) {
        event->accept();
        setState(NoState);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

QListView *makeChatListView(ChatItemModel *model, QWidget *parent, AppState *state) {
    auto *view = new ChatListView(model, parent);
    auto *delegate = new ChatTileDelegate(view);
    view->setItemDelegate(delegate);
    if (state) {
        ChatAvatarPictures &pictures = ChatAvatarPictures::of(*state);
        delegate->setPictures(&pictures);
        // Arriving pictures repaint the whole viewport. The viewport is the receiver, so the
        // connection ends with it.
        QObject::connect(&pictures, &ChatAvatarPictures::arrived, view->viewport(), qOverload<>(&QWidget::update));
    }
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setMouseTracking(true);
    // Clicks select nothing in the view itself; the open and ticked looks come from each row's
    // TileView.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
    return view;
}

QList<ChatListEntry> tileEntries(const QList<Conversation> &conversations) {
    QList<ChatListEntry> entries;
    entries.reserve(conversations.size());
    for (const Conversation &conversation : conversations) {
        ChatListEntry entry;
        // The key has the same form as in chatListItems, such as "chat-12" for conversation 12.
        entry.item = {ChatItemKind::conversation, QStringLiteral("chat-%1").arg(conversation.id), conversation.id};
        entries.append(entry);
    }
    return entries;
}

ChatItemModel::TileSource tileSource(const AppState &state, const QLocale &locale, std::optional<qint64> openId,
                                     std::optional<QSet<qint64>> selected) {
    // The state is held by reference and must outlive the returned source; locale, openId and
    // selection are copies. The time is read once here, so all tiles are measured against the same
    // moment until a new source is made.
    return [&state, locale, openId, selected, now = state.clock().now()](qint64 id) {
        const auto found = state.conversations().find(id);
        // A conversation no longer in the state gets a tile with nothing but its id.
        if (found == state.conversations().end())
            return TileView{id};
        // Three cases: no value without a selection, otherwise true or false for ticked or not.
        const std::optional<bool> ticked = selected ? std::optional<bool>(selected->contains(id)) : std::nullopt;
        return chats::tileView(state, found->second, locale, now, id == openId, ticked);
    };
}

void connectTileActions(QListView *view, ChatItemModel *model, AppState &state, toolkit::Router *router) {
    QPointer<toolkit::Router> guard(router);
    const auto open = [model, guard](const QModelIndex &index) {
        // The call is queued, so by now the router may be gone or the model shorter. The row count
        // is checked before entry reads the row.
        if (guard && index.row() < model->rowCount() && model->entry(index.row()).item.kind == ChatItemKind::conversation)
            guard->go(QStringLiteral("/c/%1").arg(model->entry(index.row()).item.id));
    };
    // Queued: the page that holds the list is replaced by the navigation.
    QObject::connect(view, &QListView::clicked, view, open, Qt::QueuedConnection);
    QObject::connect(view, &QListView::activated, view, open, Qt::QueuedConnection);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view, model, &state, guard](const QPoint &at) {
        const QModelIndex index = view->indexAt(at);
        // The point can lie below the last row, and rows of other kinds have no sheet.
        if (!index.isValid() || model->entry(index.row()).item.kind != ChatItemKind::conversation)
            return;
        const ChatListEntry &entry = model->entry(index.row());
        const bool open = model->tile(index.row()).open;
        runDetached(showChatSheet(view, state, guard, entry.item.id, open, {}), lcState(), "chat sheet: ");
    });
}
