#pragma once

#include "api/conversation.h"
#include "api/user_info.h"

#include <QLocale>
#include <QString>

#include <optional>

class AppState;

// What the conversation screen derives from the state at each refresh.
struct ChatFacts {
    Conversation conversation;
    qint64 myId = 0;
    std::optional<Member> peer;       // the other member of a direct conversation
    std::optional<UserInfo> contact;  // the peer's contact record, when a contact
    bool system = false;
};
// None when the conversation is not loaded or I am no longer a member of it.
std::optional<ChatFacts> chatFacts(const AppState &state, qint64 conversationId);

// What lies under the message list.
enum class ChatBottom { readOnly, blocked, blockedByThem, restricted, notContact, composer };

struct ChatBottomFacts {
    bool system = false;
    bool hasPeer = false;
    bool blocked = false;      // I blocked the peer
    bool blockedMe = false;    // the peer blocked me
    bool restricted = false;   // the account is restricted
    bool group = false;
    bool peerActive = false;   // the peer is a current member
    bool peerContact = false;  // the peer is among my contacts
};
// The first rule that holds: system, blocked, blocked by them, restricted, not a contact, else the composer.
ChatBottom chooseChatBottom(const ChatBottomFacts &facts);
ChatBottomFacts chatBottomFacts(const AppState &state, const ChatFacts &chat);

// The header's second line.
struct ChatSubtitleFacts {
    std::optional<QString> typingKey;  // translation key of the typing line
    QString typingName;
    bool system = false;
    bool group = false;
    int activeMembers = 0;
    bool online = false;
    std::optional<QDateTime> lastSeen;
    QString username;
};
QString chatSubtitle(const QLocale &locale, const ChatSubtitleFacts &facts, const QDateTime &now);
ChatSubtitleFacts chatSubtitleFacts(const AppState &state, const ChatFacts &chat);
