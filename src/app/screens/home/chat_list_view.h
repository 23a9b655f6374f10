#pragma once

#include <QList>
#include <QListView>

#include <optional>

class AppState;
class ChatItemModel;
struct ChatListEntry;
struct Conversation;
namespace toolkit {
class Router;
}

// A list view of conversation rows over the model, painted by the tile delegate.
QListView *makeChatListView(ChatItemModel *model, QWidget *parent = nullptr);

// The tile rows of conversations, none selecting.
QList<ChatListEntry> tileEntries(const AppState &state, const QList<Conversation> &conversations,
                                 std::optional<qint64> openId, const QLocale &locale);

// Opens a conversation on a click and its context sheet on a secondary click:
// the tiles of the locked and archived lists.
void connectTileActions(QListView *view, ChatItemModel *model, AppState &state, toolkit::Router *router);
