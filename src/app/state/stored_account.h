#pragma once

#include "api/conversation.h"
#include "api/json_fwd.h"
#include "api/json_node.h"
#include "api/me.h"
#include "api/message.h"
#include "api/privacy_choices.h"
#include "api/user_info.h"
#include "state/assistant_turn.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>

using IdSet = std::set<qint64>;

// The signed-in account's state that survives a restart in the "meta" entry
// of the local store (messages live in one entry per conversation, see
// below). Reading is forgiving: a malformed element or a key of the wrong
// type is dropped and noted, the rest is kept; only a document of another
// version or without a readable account is refused as a whole.
struct StoredAccount {
    static constexpr int formatVersion = 1;

    std::optional<Me> me;
    std::map<qint64, Conversation> conversations;
    std::map<qint64, UserInfo> contacts;
    QList<ContactRequest> incoming;
    QList<ContactRequest> outgoing;
    IdSet blocked;
    IdSet blockedBy;
    std::map<qint64, QDateTime> mutedUntil;  // local time
    IdSet lockedIds;
    std::optional<QString> lockVerifier;
    IdSet archivedIds;
    IdSet favoriteIds;
    IdSet starredIds;
    IdSet playedVoiceIds;
    std::optional<PrivacyChoices> privacy;
    IdSet keptIds;
    IdSet purgedFileIds;
    QList<AssistantTurn> assistantTurns;
    qint64 cursor = 0;

    // The "meta" document, keys in their fixed order; requires the account.
    Json toMeta() const;
    // None when the document is not a version 1 object with a readable
    // account. Each dropped part is described in `dropped`.
    static std::optional<StoredAccount> fromMeta(JsonNode meta, QStringList *dropped = nullptr);
};

// A JSON list of numbers as a set of integers (truncated); anything else is
// an empty set. Raises FormatException on an element that is not a number.
IdSet idsOf(JsonNode value);

// The messages a conversation entry holds: those the service stored (id 1
// or more) and that have not expired, in display order. None when there are
// none: the entry is then deleted.
std::optional<QByteArray> conversationEntry(const QList<Message> &messages, const QDateTime &now);
// A conversation entry read back; an entry that is not a list gives none, a
// malformed message is dropped and noted in `dropped`.
std::optional<QList<Message>> readConversationEntry(const QByteArray &utf8Json, QStringList *dropped = nullptr);

// Display order: messages the service stored by id, then pending ones by
// creation time.
bool messageBefore(const Message &a, const Message &b);
