/*
 * Decides what the roles of a group allow, as functions that keep no state and work only on the
 * roles and records passed in. Menu entries compare normalised roles, so an unknown role gains no
 * rights.
 */
#include "screens/groups/group_rules.h"

namespace {

const QString owner = QStringLiteral("owner");
const QString admin = QStringLiteral("admin");
const QString plain = QStringLiteral("member");

// A record whose role is missing or unknown reads as a plain member.
QString normalRole(const QString &role) { return role == owner || role == admin ? role : plain; }

}  // namespace

QString roleIn(const Conversation &conversation, qint64 userId) {
    const std::optional<Member> mine = conversation.member(userId);
    // The record counts even when its leftAt is set; only a missing one falls back to the plain
    // role.
    return mine ? normalRole(mine->role) : plain;
}

bool isManagerRole(const QString &role) { return role == owner || role == admin; }

QString roleChipKey(const QString &role) {
    if (role == owner)
        return QStringLiteral("role_owner");
    if (role == admin)
        return QStringLiteral("role_admin");
    return {};
}

// An owner on an administrator's row gets "member", "owner", "remove" and "report"; an
// administrator on a plain member's row gets "remove" and "report", and on another administrator's
// row just "report".
QList<MemberMenuEntry> memberMenuEntries(const QString &myRole, const QString &memberRole) {
    const QString mine = normalRole(myRole);
    const QString theirs = normalRole(memberRole);
    QList<MemberMenuEntry> entries;
    if (isManagerRole(mine) && theirs != owner) {
        const bool iOwn = mine == owner;
        if (iOwn && theirs == plain)
            entries.append({QStringLiteral("admin"), QStringLiteral("admin_panel_settings"), QStringLiteral("make_admin")});
        if (iOwn && theirs == admin)
            entries.append({QStringLiteral("member"), QStringLiteral("remove_moderator"), QStringLiteral("remove_admin")});
        if (iOwn)
            entries.append({QStringLiteral("owner"), QStringLiteral("workspace_premium"), QStringLiteral("transfer_owner")});
        if (iOwn || theirs == plain)
            entries.append({QStringLiteral("remove"), QStringLiteral("person_remove"), QStringLiteral("remove_from_group"), true});
    }
    // Added outside the condition, so the list is never empty.
    entries.append({QStringLiteral("report"), QStringLiteral("flag"), QStringLiteral("report"), true});
    return entries;
}

QList<UserInfo> addCandidates(const QList<UserInfo> &contacts, const Conversation &conversation) {
    QList<UserInfo> candidates;
    for (const UserInfo &contact : contacts) {
        const std::optional<Member> member = conversation.member(contact.id);
        // A record outlives its member's departure, so having one is not enough to be left out:
        // leftAt must be unset too.
        if (!member || member->leftAt)
            candidates.append(contact);
    }
    return candidates;
}
