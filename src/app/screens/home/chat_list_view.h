#pragma once

#include <QList>
#include <QListView>
#include <QSet>

class QTimer;

#include "screens/home/chat_item_model.h"

#include <optional>

class AppState;
struct Conversation;
namespace toolkit {
class Router;
}

// A list view of conversation rows over the model, painted by the tile
// delegate. A long press asks for the context menu like a secondary click
// (`customContextMenuRequested`), and the release that ends it opens nothing.
class ChatListView : public QListView {
    Q_OBJECT
public:
    explicit ChatListView(ChatItemModel *model, QWidget *parent = nullptr);
    // Room kept free at the bottom (a bar floating over the list's end).
    void setBottomInset(int inset) { setViewportMargins(0, 0, 0, inset); }
    // Opens a row as the Enter key does (a screen reader's default action).
    void activateRow(int row);
    // Moves the keyboard focus to a row.
    void focusRow(int row);
    // Asks for a row's context menu, as a secondary click on it does.
    void showRowMenu(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The menu key opens the menu of the current row.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QTimer *_hold;
    QPoint _pressedAt;
    bool _held = false;
};
// With the state, rows show the photos of people and groups as they load.
QListView *makeChatListView(ChatItemModel *model, QWidget *parent = nullptr, AppState *state = nullptr);

// The tile rows of conversations.
QList<ChatListEntry> tileEntries(const QList<Conversation> &conversations);
// What the tiles show now: `openId` is highlighted; with a selection, each tile shows its tick.
ChatItemModel::TileSource tileSource(const AppState &state, const QLocale &locale, std::optional<qint64> openId,
                                     std::optional<QSet<qint64>> selected = std::nullopt);

// Opens a conversation on a click and its context sheet on a secondary click:
// the tiles of the locked and archived lists.
void connectTileActions(QListView *view, ChatItemModel *model, AppState &state, toolkit::Router *router);
