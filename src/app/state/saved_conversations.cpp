/*
 * Remembers the list last recorded for each conversation, so that a save which would write the
 * same entry can be recognised. Recording also finds the earliest expiry still ahead, and the
 * later check needs both the same shared data and a time before that expiry.
 */
#include "state/saved_conversations.h"

#include "api/off_loop.h"

#include <utility>

void SavedConversations::record(qint64 conversationId, const QList<Message> &messages, const QDateTime &now) {
    Saved saved{messages, now, std::nullopt};
    for (const Message &message : messages) {
        if (message.expiresAt() && *message.expiresAt() > now && (!saved.nextExpiry || *message.expiresAt() < *saved.nextExpiry))
            saved.nextExpiry = message.expiresAt();
    }
    const auto found = _saved.find(conversationId);
    if (found == _saved.end()) {
        _saved.insert(conversationId, std::move(saved));
        return;
    }
    _replaced.append(std::move(found->messages));
    *found = std::move(saved);
    // The 64th replaced list sends the whole group away and leaves an empty list to fill.
    if (_replaced.size() >= freedTogether)
        destroyOffLoop(std::exchange(_replaced, {}));
}

bool SavedConversations::unchanged(qint64 conversationId, const QList<Message> &messages, const QDateTime &now) const {
    const auto found = _saved.constFind(conversationId);
    if (found == _saved.cend())
        return false;
    const Saved &saved = *found;
    // Compares the buffer, not the content: equal messages in a separate copy count as changed.
    const bool same = messages.isSharedWith(saved.messages) && messages.constData() == saved.messages.constData() &&
                      messages.size() == saved.messages.size();
    // A clock set back would bring back messages that had expired when the entry was written.
    return same && now >= saved.at && (!saved.nextExpiry || now < *saved.nextExpiry);
}
