#pragma once

#include "api/conversation.h"

#include <QCoroTask>

#include <functional>

class AppState;
class QWidget;

// What the members card needs of the page around it.
struct GroupMembersHost {
    QWidget *page = nullptr;  // dialogs, menus and messages belong to it
    AppState *state = nullptr;
    qint64 myId = 0;
    QString myRole;
    // Opens a member's profile (my own id leads to the settings).
    std::function<void(qint64 userId)> openProfile;
    // Opens the report page about a member of this group.
    std::function<void(qint64 userId, const QString &name)> report;
};

// The members card of the group information page: the header with the
// number of active members (and "add_members" for managers), then one row per
// active member with the avatar, the name, "@username", the role chip and,
// on every row but my own, the member menu.
QWidget *groupMembersCard(const GroupMembersHost &host, const Conversation &conversation);

// The add-members dialog and the addition of the ticked contacts.
QCoro::Task<> addGroupMembers(GroupMembersHost host, qint64 conversationId);
// Carries out a choice of the member menu on a member's row.
QCoro::Task<> actOnMember(GroupMembersHost host, qint64 conversationId, Member member, QString choice);
