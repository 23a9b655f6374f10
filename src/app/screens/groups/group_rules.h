#pragma once

#include "api/conversation.h"
#include "api/user_info.h"

#include <QList>
#include <QString>

// The rules of group roles and administration that the group pages follow.
// A member is the "owner", an "admin" or a plain "member"; the owner and the
// administrators are the group's managers.

// My role in a conversation: my record's role whether or not I left it,
// "member" when I have no record (or it names no role).
QString roleIn(const Conversation &conversation, qint64 userId);
bool isManagerRole(const QString &role);

// The translation key of a member's role chip: "role_owner", "role_admin",
// or empty for a plain member (no chip).
QString roleChipKey(const QString &role);

// One entry of the menu on a member's row.
struct MemberMenuEntry {
    QString value;  // "admin", "member", "owner", "remove" or "report"
    QString icon;
    QString label;  // translation key
    bool danger = false;
    bool operator==(const MemberMenuEntry &) const = default;
};
// The entries offered to a user of role `myRole` on the row of a member of
// role `memberRole`, in order. Nobody changes or removes the owner; only the
// owner changes roles and hands the group over; an administrator removes
// plain members only; everybody may report.
QList<MemberMenuEntry> memberMenuEntries(const QString &myRole, const QString &memberRole);

// The contacts (in the given order) who are not active members of the group:
// those who left it are offered again.
QList<UserInfo> addCandidates(const QList<UserInfo> &contacts, const Conversation &conversation);

// The longest name and description of a group, in characters.
inline constexpr int kGroupNameMax = 100;
inline constexpr int kGroupDescriptionMax = 500;
