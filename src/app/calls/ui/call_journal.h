#pragma once

#include "api/conversation.h"
#include "api/message.h"

#include <QList>
#include <QString>

#include <optional>

class AppState;

// One call of the journal, read from a call record of a conversation (a
// system message {"event": "call", "outcome", "duration_seconds", "video",
// "participants"} that the service writes).
struct CallEntry {
    Message message;
    Conversation conversation;
    std::optional<Member> peer;  // the other member of a direct conversation
    bool outgoing = false;       // I placed the call
    bool video = false;
    QString outcome;             // "completed", "missed", "declined", "cancelled", "failed", others
    qint64 durationSeconds = 0;  // 0 when unknown

    // An incoming call that nobody here answered.
    bool missed() const;
};

// Every call record of the loaded, unlocked conversations, newest first;
// empty while signed out. Built anew at each call: the journal keeps no store.
QList<CallEntry> callJournal(const AppState &state);

// The journal entry of one message, or none when it is no call record. In a
// group, a call that completed without me counts as missed.
std::optional<CallEntry> callEntryOf(const Message &message, const Conversation &conversation, qint64 myId);

// The translation key of an entry's outcome, by its direction.
QString callOutcomeKey(const CallEntry &entry);

// "45 s", "2 min", "1 h 02".
QString formatCallDurationShort(qint64 seconds);

// Whether I may call the user: a contact that I do not block and that does not block me.
bool canCallUser(const AppState &state, qint64 userId);

// The most members a group call rings when the caller chooses them.
inline constexpr int groupRingLimit = 7;

// The members a new group call could ring: the active members but me, in member order.
QList<Member> groupCallCandidates(const Conversation &conversation, qint64 myId);

// Whether the caller picks whom to ring first: only when more members could
// ring than a call rings.
constexpr bool groupCallNeedsChooser(qsizetype candidates) { return candidates > groupRingLimit; }
