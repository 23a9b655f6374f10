/*
 * Turns the call records among a conversation's system messages into journal entries, and holds
 * the small rules for showing and placing calls. callJournal() walks the open conversations and
 * hands every message to callEntryOf(), which first has callEvent() decide whether it is a call
 * record at all, then reads each field with a fallback for missing or mistyped values. Nothing is
 * cached, so an entry is a copy that later changes of the state do not touch.
 */
#include "calls/ui/call_journal.h"

#include "api/json.h"
#include "state/app_state.h"

#include <algorithm>
#include <cmath>

namespace {

// A call lasts at least a second and less than about four months; anything else is noise.
qint64 durationOf(const Json &event) {
    const auto found = event.find("duration_seconds");
    if (found == event.end() || !found->is_number())
        return 0;
    const double seconds = found->get<double>();
    // The negated form also refuses NaN, for which both comparisons are false. The upper bound
    // keeps the cast below in range. So 0.4 gives 0 and 61.9 gives 61.
    if (!(seconds >= 1 && seconds < 10'000'000))
        return 0;
    return static_cast<qint64>(std::floor(seconds));
}

QString outcomeOf(const Json &event) {
    const auto found = event.find("outcome");
    if (found == event.end() || found->is_null())
        return {};
    // An outcome of another type is kept as its JSON text, so 5 becomes "5" and falls to the last
    // case of callOutcomeKey().
    return found->is_string() ? toQString(found->get<std::string>()) : toQString(found->dump());
}

bool tookPart(const Json &event, qint64 myId) {
    const auto found = event.find("participants");
    if (found == event.end() || !found->is_array())
        return false;
    // The type is tested before the value is read, so an entry that is no integer is passed over
    // instead of throwing.
    return std::any_of(found->begin(), found->end(),
                       [myId](const Json &id) { return id.is_number_integer() && id.get<qint64>() == myId; });
}

std::optional<Json> callEvent(const Message &message) {
    // A cheap text search spares most messages the parsing. It may let others through, such as a
    // record with "call" in another field, so the event is compared exactly below.
    if (!message.isSystem() || !message.text.toUtf8().contains("\"call\""))
        return std::nullopt;
    Json event;
    try {
        event = parseJson(message.text.toUtf8());
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!event.is_object())
        return std::nullopt;
    const auto kind = event.find("event");
    if (kind == event.end() || !kind->is_string() || kind->get<std::string>() != "call")
        return std::nullopt;
    return event;
}

} // namespace

bool CallEntry::missed() const {
    return !outgoing && (outcome == QLatin1String("missed") || outcome == QLatin1String("cancelled"));
}

std::optional<CallEntry> callEntryOf(const Message &message, const Conversation &conversation, qint64 myId) {
    const std::optional<Json> event = callEvent(message);
    if (!event)
        return std::nullopt;
    CallEntry entry;
    entry.message = message;
    entry.conversation = conversation;
    entry.durationSeconds = durationOf(*event);
    entry.outcome = outcomeOf(*event);
    if (conversation.isGroup()) {
        if (entry.outcome == QLatin1String("completed") && !tookPart(*event, myId)) {
            entry.outcome = QStringLiteral("missed");
            entry.durationSeconds = 0;
        }
    } else {
        // The first member other than me is the peer; without one, peer stays empty.
        for (const Member &member : conversation.members)
            if (member.userId != myId) {
                entry.peer = member;
                break;
            }
    }
    entry.outgoing = message.senderId == myId;
    const auto video = event->find("video");
    entry.video = video != event->end() && video->is_boolean() && video->get<bool>();
    return entry;
}

QList<CallEntry> callJournal(const AppState &state) {
    QList<CallEntry> entries;
    if (!state.loggedIn())
        return entries;
    // me() is dereferenced here, which relies on the loggedIn() check above.
    const qint64 myId = state.me()->id;
    for (const auto &[id, conversation] : state.conversations()) {
        if (conversation.isSystem() || state.isLocked(id))
            continue;
        for (const Message &message : state.messages(id))
            if (std::optional<CallEntry> entry = callEntryOf(message, conversation, myId))
                entries << std::move(*entry);
    }
    // Stable, so calls with the same time keep the order in which they were gathered.
    std::stable_sort(entries.begin(), entries.end(), [](const CallEntry &a, const CallEntry &b) {
        return a.message.createdAt > b.message.createdAt;
    });
    return entries;
}

QString callOutcomeKey(const CallEntry &entry) {
    if (entry.outcome == QLatin1String("completed"))
        return entry.outgoing ? QStringLiteral("calls_outgoing") : QStringLiteral("calls_incoming");
    if (entry.outcome == QLatin1String("declined"))
        return QStringLiteral("calls_declined");
    if (entry.outcome == QLatin1String("failed"))
        return QStringLiteral("calls_failed");
    // Takes "missed", "cancelled", an empty outcome and unknown ones alike.
    return entry.outgoing ? QStringLiteral("calls_no_answer") : QStringLiteral("calls_missed");
}

QString formatCallDurationShort(qint64 seconds) {
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg(seconds / 60);
    // For 3725 seconds: 3725 / 3600 is 1, the remaining 125 / 60 is 2, padded to "1 h 02".
    return QStringLiteral("%1 h %2").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

bool canCallUser(const AppState &state, qint64 userId) {
    return state.contacts().count(userId) && !state.isBlocked(userId) && !state.blockedMe(userId);
}

QList<Member> groupCallCandidates(const Conversation &conversation, qint64 myId) {
    QList<Member> candidates;
    for (const Member &member : conversation.activeMembers())
        if (member.userId != myId)
            candidates << member;
    return candidates;
}
