#pragma once

#include "api/conversation.h"
#include "api/message.h"
#include "screens/home/chat_list_model.h"

#include <QList>
#include <QLocale>

#include <optional>

class AppState;
struct TileView;
struct HitView;

// What the chat screens derive from the application state for their rows.
namespace chats {

// Locked chats are kept in the state's locked set.
bool isLocked(const AppState &state, qint64 conversationId);
// The locked chats are open for viewing.
bool locksOpen(const AppState &state);

// The list pane's query as the state keeps it.
ChatListQuery listQuery(const AppState &state, std::optional<qint64> openId);
// The list's rows and loaded messages.
ChatListSource listSource(const AppState &state);
ChatRow chatRow(const AppState &state, const Conversation &conversation);

// What a tile and a hit row show at the time `now`.
TileView tileView(const AppState &state, const Conversation &conversation, const QLocale &locale,
                  const QDateTime &now, bool open, std::optional<bool> selected);
HitView hitView(const AppState &state, const Conversation &conversation, const MessageHit &hit, const QLocale &locale,
                const QDateTime &now);

}  // namespace chats
