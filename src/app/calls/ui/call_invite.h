#pragma once

#include "api/conversation.h"

#include <QList>
#include <QLocale>

#include <functional>

class QWidget;

// Who can be rung into a group call: the conversation's active members in
// their order, without me and without those already in the call.
QList<Member> inviteCandidates(const Conversation &conversation, qint64 me, const QList<qint64> &participants);

struct InviteCardActions {
    std::function<void(qint64 userId)> onToggle;
    std::function<void()> onRing;
    std::function<void()> onCancel;
};

// The card that rings more members into the call: a check row per
// candidate (ticked while chosen), ringing only once someone is chosen.
QWidget *makeInviteCard(const QLocale &locale, const QList<Member> &candidates, int freePlaces,
                        const QList<qint64> &selection, InviteCardActions actions);
