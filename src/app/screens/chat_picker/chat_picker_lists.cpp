/*
 * Works out what a picker offers from the app state, and holds the helpers for member lines and
 * for the selection. Chats are gathered first, because which contacts are left depends on them.
 */
#include "screens/chat_picker/chat_picker_lists.h"

#include "state/app_state.h"
#include "state/text_fold.h"

#include <QSet>

#include <algorithm>

ChatPickerLists ChatPickerLists::of(const AppState &state, const QString &search, const ChatPickerFilter &filter) {
    const qint64 myId = state.me() ? state.me()->id : 0;
    const QString query = foldForSearch(search.trimmed());
    const auto offered = [&](const Conversation &conversation) {
        return !state.isLocked(conversation.id) && (!filter || filter(conversation));
    };
    ChatPickerLists lists;
    QSet<qint64> listed;
    for (const Conversation &conversation : state.sortedConversations()) {
        // Noted before the checks below, so a chat that misses the search text still keeps its
        // peer out of the contacts instead of letting the person turn up there.
        listed.insert(conversation.id);
        if (conversation.isSystem() || !offered(conversation))
            continue;
        if (query.isEmpty() || foldForSearch(conversation.displayTitle(myId)).contains(query))
            lists.chats.append(conversation);
    }
    QSet<qint64> excluded;
    for (const auto &[id, conversation] : state.conversations()) {
        if (conversation.isGroup() || conversation.isSystem())
            continue;
        // Group and system chats were passed over above, so sharing a group with someone doesn't
        // hide that contact.
        if (listed.contains(id) || !offered(conversation))
            if (const std::optional<Member> peer = conversation.other(myId))
                excluded.insert(peer->userId);
    }
    for (const auto &[id, contact] : state.contacts()) {
        if (excluded.contains(id) || state.isBlocked(id))
            continue;
        if (query.isEmpty() || foldForSearch(contact.displayName).contains(query))
            lists.contacts.append(contact);
    }
    // Case is ignored, and contacts whose names then compare equal keep the order they came in.
    std::stable_sort(lists.contacts.begin(), lists.contacts.end(), [](const UserInfo &a, const UserInfo &b) {
        return a.displayName.toLower() < b.displayName.toLower();
    });
    return lists;
}

QString groupMembersLine(const Conversation &conversation, qint64 myId) {
    QStringList names;
    for (const Member &member : conversation.activeMembers()) {
        if (member.userId == myId)
            continue;
        // " Ann Marie Lee" gives "Ann"; a blank name gives nothing and is left out.
        const QString first = member.displayName.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!first.isEmpty())
            names.append(first);
    }
    return names.join(QStringLiteral(", "));
}

// Entries compare by their ids and not by name, so a renamed chat can still be taken out.
QList<ChatPickerEntry> toggledEntry(QList<ChatPickerEntry> selection, const ChatPickerEntry &entry) {
    if (!selection.removeOne(entry))
        selection.append(entry);
    return selection;
}
