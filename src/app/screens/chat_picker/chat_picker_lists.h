#pragma once

#include "api/conversation.h"
#include "api/user_info.h"

#include <QList>

#include <functional>
#include <optional>

class AppState;

// One picked target: a chat (its id) or a contact without a chat in the list (the user's id).
struct ChatPickerEntry {
    std::optional<qint64> convId;
    QString name;
    std::optional<qint64> userId;

    bool operator==(const ChatPickerEntry &other) const {
        return convId == other.convId && userId == other.userId;
    }
};

// Which conversations a picker offers; none offers every one.
using ChatPickerFilter = std::function<bool(const Conversation &)>;

// What a chat picker offers for a search text: the recent chats in the list's
// order (no locked, system or rejected chats), then the other contacts by
// name, never one that has a chat among them, a locked or rejected direct
// chat, or a block.
struct ChatPickerLists {
    QList<Conversation> chats;
    QList<UserInfo> contacts;

    static ChatPickerLists of(const AppState &state, const QString &search, const ChatPickerFilter &filter);
};

// The first word of each member's name who is still in the group, without the user.
QString groupMembersLine(const Conversation &conversation, qint64 myId);

// The selection after a tap on an entry: it leaves when it was there, else joins at the end.
QList<ChatPickerEntry> toggledEntry(QList<ChatPickerEntry> selection, const ChatPickerEntry &entry);
