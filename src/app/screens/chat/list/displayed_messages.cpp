/*
 * Works out what a chat list shows without painting any of it: which messages stay visible, where
 * a jump window ends, and which chips and run starts surround each row. The functions exchange
 * places in the conversation's message list instead of copies of messages, so planRow must get the
 * same list that displayedMessages made its places from. Only ids from 1 up can bound a window.
 */
#include "screens/chat/list/displayed_messages.h"

#include "api/conversation.h"
#include "crypto/e2ee_service.h"
#include "state/app_state.h"
#include "state/device_settings.h"

#include <algorithm>

QList<KeyNote> keyNotes(AppState &state, const Conversation &conversation) {
    QList<KeyNote> notes;
    if (conversation.isSystem() || !state.device().keyChangeNotes() || !state.me())
        return notes;
    const qint64 myId = state.me()->id;
    const auto &changes = state.e2ee().keyChanges();
    for (const Member &member : conversation.activeMembers()) {
        if (member.userId == myId)
            continue;
        const auto found = changes.find(member.userId);
        if (found == changes.end())
            continue;
        const QString name = state.memberName(conversation.id, member.userId);
        for (const qint64 ms : found->second)
            notes.append({QDateTime::fromMSecsSinceEpoch(ms).toLocalTime(), member.userId, name});
    }
    // The sort is stable, so notes with equal times keep the order of the members.
    std::stable_sort(notes.begin(), notes.end(), [](const KeyNote &a, const KeyNote &b) { return a.time < b.time; });
    return notes;
}

DisplayedMessages displayedMessages(const QList<Message> &all, std::optional<qint64> windowEnd,
                                    const std::function<bool(const Message &)> &isBlank) {
    DisplayedMessages shown;
    qsizetype cut = all.size();
    if (windowEnd) {
        cut = 0;
        if (all.isEmpty() || all.last().id >= 0) {
            // Looks from the newest end for the last stored message within the window. With ids 5,
            // 8 and 12 and a window end of 9 the cut becomes 2, which keeps places 0 and 1.
            for (qsizetype i = all.size() - 1; i >= 0; --i) {
                if (all[i].id >= 1 && all[i].id <= *windowEnd) {
                    cut = i + 1;
                    break;
                }
            }
        }
        // A cut at the full size would hide nothing, so it drops the window just as a cut of 0
        // does, and the whole list is shown.
        if (cut == 0 || cut == all.size()) {
            shown.windowDropped = true;
            cut = all.size();
        }
    }
    shown.shown.reserve(cut);
    for (qsizetype i = 0; i < cut; ++i)
        if (!isBlank(all[i]))
            shown.shown.append(i);
    return shown;
}

JumpTarget jumpTarget(const QList<Message> &all, qint64 messageId) {
    const auto at = std::find_if(all.begin(), all.end(), [messageId](const Message &m) { return m.id == messageId; });
    if (at == all.end())
        return {};
    // A match at place 5 of 30 gives place 15. The newest place does not qualify, because a window
    // ending there would hide nothing.
    const qsizetype end = (at - all.begin()) + 10;
    if (end < all.size() - 1 && all[end].id >= 1)
        return {true, all[end].id};
    return {true, std::nullopt};
}

RowPlan planRow(const QList<Message> &all, const QList<qsizetype> &shown, qsizetype index,
                const QList<KeyNote> &notes) {
    RowPlan plan;
    const Message &message = all[shown[index]];
    const Message *previous = index > 0 ? &all[shown[index - 1]] : nullptr;
    const QDateTime created = message.createdAt.toLocalTime();
    plan.dayChip = !previous || previous->createdAt.toLocalTime().date() != created.date();
    // Without a previous message dayChip is already true, which keeps the null pointer from being
    // read here.
    plan.startsRun = plan.dayChip || previous->senderId != message.senderId || previous->isSystem();
    for (const KeyNote &note : notes) {
        // The span excludes the previous message's time and includes this one's, so with messages
        // in time order a note lands above one row only. The oldest row also takes every earlier
        // note.
        if ((!previous || previous->createdAt < note.time) && note.time <= message.createdAt)
            plan.notesAbove.append(note);
        if (index == shown.size() - 1 && note.time > message.createdAt)
            plan.notesBelow.append(note);
    }
    return plan;
}

QString rowKey(const Message &message) {
    // The prefixes keep the two kinds of key apart, and the sender's id separates equal client ids
    // of different people.
    if (message.clientId && !message.clientId->isEmpty())
        return QStringLiteral("c:%1:").arg(message.senderId.value_or(0)) + *message.clientId;
    return QStringLiteral("i:%1").arg(message.id);
}
