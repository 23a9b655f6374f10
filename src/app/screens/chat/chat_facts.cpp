/*
 * Turns the application state into small value structs and derives from them what the conversation
 * screen shows. chatFacts takes the snapshot; chatBottomFacts and chatSubtitleFacts add live state
 * to it, and chooseChatBottom and chatSubtitle decide from those plain values without touching
 * AppState. In both deciding functions the first matching rule wins, so the order of the tests is
 * part of the behaviour.
 */
#include "screens/chat/chat_facts.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "widgets/formatters.h"

std::optional<ChatFacts> chatFacts(const AppState &state, qint64 conversationId) {
    const auto found = state.conversations().find(conversationId);
    if (!state.me() || found == state.conversations().end())
        return std::nullopt;
    ChatFacts facts;
    facts.conversation = found->second;
    facts.myId = state.me()->id;
    const std::optional<Member> mine = facts.conversation.member(facts.myId);
    // A member record with a leaving time belongs to a former member, so the conversation yields
    // no facts even though it is still loaded.
    if (!mine || mine->leftAt)
        return std::nullopt;
    facts.system = facts.conversation.isSystem();
    // Groups and the system conversation keep an empty peer, and with it an empty contact; callers
    // must test the peer before reading it.
    if (!facts.system && !facts.conversation.isGroup())
        facts.peer = facts.conversation.other(facts.myId);
    if (facts.peer) {
        const auto contact = state.contacts().find(facts.peer->userId);
        if (contact != state.contacts().end())
            facts.contact = contact->second;
    }
    return facts;
}

// A peer blocked both ways gives blocked, and a restricted account facing a stranger gives
// restricted. A peer who has left passes the contact rule and ends at the composer.
ChatBottom chooseChatBottom(const ChatBottomFacts &facts) {
    if (facts.system)
        return ChatBottom::readOnly;
    if (facts.hasPeer && facts.blocked)
        return ChatBottom::blocked;
    if (facts.hasPeer && facts.blockedMe)
        return ChatBottom::blockedByThem;
    if (facts.restricted)
        return ChatBottom::restricted;
    if (facts.hasPeer && !facts.group && facts.peerActive && !facts.peerContact)
        return ChatBottom::notContact;
    return ChatBottom::composer;
}

ChatBottomFacts chatBottomFacts(const AppState &state, const ChatFacts &chat) {
    ChatBottomFacts facts;
    facts.system = chat.system;
    facts.group = chat.conversation.isGroup();
    facts.restricted = state.restriction().has_value();
    // Without a peer the four peer facts keep their false defaults, so only system and restricted
    // can replace the composer.
    if (chat.peer) {
        facts.hasPeer = true;
        facts.blocked = state.isBlocked(chat.peer->userId);
        facts.blockedMe = state.blockedMe(chat.peer->userId);
        facts.peerActive = !chat.peer->leftAt;
        facts.peerContact = chat.contact.has_value();
    }
    return facts;
}

// Typing outranks even the system and group lines, and being online hides the last-seen time. The
// user name is the last resort, when no presence is known.
QString chatSubtitle(const QLocale &locale, const ChatSubtitleFacts &facts, const QDateTime &now) {
    if (facts.typingKey)
        return l10n::tr(locale, *facts.typingKey, {{QStringLiteral("name"), facts.typingName}});
    if (facts.system)
        return l10n::tr(locale, QStringLiteral("system_chat_subtitle"));
    if (facts.group)
        return l10n::tr(locale, QStringLiteral("members_count"), {{QStringLiteral("n"), QString::number(facts.activeMembers)}});
    if (facts.online)
        return l10n::tr(locale, QStringLiteral("online"));
    if (facts.lastSeen)
        return l10n::tr(locale, QStringLiteral("last_seen"), {{QStringLiteral("when"), formatRelative(locale, *facts.lastSeen, now)}});
    return QStringLiteral("@") + facts.username;
}

ChatSubtitleFacts chatSubtitleFacts(const AppState &state, const ChatFacts &chat) {
    ChatSubtitleFacts facts;
    const qint64 id = chat.conversation.id;
    facts.typingKey = state.typingKey(id);
    if (facts.typingKey) {
        // Only the first name reaches the text: with Ann and Bob typing, the name passed is Ann.
        // An empty list gives an empty name instead of reading a missing first entry.
        const QStringList names = state.typingNames(id);
        facts.typingName = names.isEmpty() ? QString() : names.first();
    }
    facts.system = chat.system;
    facts.group = chat.conversation.isGroup();
    facts.activeMembers = int(chat.conversation.activeMembers().size());
    if (chat.contact) {
        facts.online = chat.contact->online.value_or(false);
        facts.lastSeen = chat.contact->lastSeenAt;
    }
    if (chat.peer)
        facts.username = chat.peer->username;
    return facts;
}
