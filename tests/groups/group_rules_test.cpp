/*
 * Checks the rules for what one group member may do to another, which label a role gets and who
 * can be added, using plain values with no window or server. Two conventions run through the
 * cases: an empty role or a missing record counts as a plain member, and a set leftAt means the
 * person is no longer active although the record and its role remain. The small helpers build such
 * records and reduce menu entries to their labels for comparison.
 */
#include "screens/groups/group_rules.h"

#include <gtest/gtest.h>

namespace {

// Only the presence of leftAt matters to these tests; the time in it is arbitrary.
Member member(qint64 id, const QString &role, bool left = false) {
    Member m;
    m.userId = id;
    m.role = role;
    if (left)
        m.leftAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return m;
}

// Keeps the order of the entries, so a comparison also fails when the menu is merely reordered.
QStringList labels(const QList<MemberMenuEntry> &entries) {
    QStringList out;
    for (const MemberMenuEntry &entry : entries)
        out << entry.label;
    return out;
}

}  // namespace

// Who may do what on whose row, one line per pair of roles. An empty role is
// a record without one, which counts as a plain member.
TEST(GroupRules, MemberMenuFollowsTheRolesOfBothSides) {
    struct Case {
        const char *mine;
        const char *theirs;
        QStringList expected;
    };
    const QStringList reportOnly{QStringLiteral("report")};
    const QList<Case> cases{
        {"owner", "admin", {"remove_admin", "transfer_owner", "remove_from_group", "report"}},
        {"owner", "member", {"make_admin", "transfer_owner", "remove_from_group", "report"}},
        {"owner", "", {"make_admin", "transfer_owner", "remove_from_group", "report"}},
        {"admin", "member", {"remove_from_group", "report"}},
        {"admin", "", {"remove_from_group", "report"}},
        {"admin", "admin", reportOnly},
        {"admin", "owner", reportOnly},
        {"member", "owner", reportOnly},
        {"member", "admin", reportOnly},
        {"member", "member", reportOnly},
        {"", "member", reportOnly},
        // An unknown role grants nothing.
        {"moderator", "member", reportOnly},
    };
    // The pair is printed on failure, since all the cases share this one check.
    for (const Case &c : cases)
        EXPECT_EQ(labels(memberMenuEntries(QString::fromLatin1(c.mine), QString::fromLatin1(c.theirs))), c.expected)
            << c.mine << " on " << c.theirs;
}

TEST(GroupRules, MenuEntriesCarryTheirValuesAndOnlyRemovalAndReportAreDangerous) {
    const QList<MemberMenuEntry> owner = memberMenuEntries(QStringLiteral("owner"), QStringLiteral("member"));
    QStringList values;
    for (const MemberMenuEntry &entry : owner) {
        values << entry.value;
        EXPECT_EQ(entry.danger, entry.value == u"remove" || entry.value == u"report") << entry.value.toStdString();
    }
    // These line up with the labels expected for the same pair above: make_admin carries "admin",
    // the role to be given, and transfer_owner carries "owner".
    EXPECT_EQ(values, (QStringList{"admin", "owner", "remove", "report"}));
    // The first entry on an admin's row is remove_admin, and its value is the role that person
    // falls back to.
    EXPECT_EQ(memberMenuEntries(QStringLiteral("owner"), QStringLiteral("admin")).first().value, QStringLiteral("member"));
}

TEST(GroupRules, MyRoleIsMyRecordsRoleEvenAfterLeavingAndMemberWithoutOne) {
    Conversation group;
    group.kind = QStringLiteral("group");
    // User 2 has left but keeps the role on record, and user 3 has a record without a role. Id 99
    // below has no record at all.
    group.members = {member(1, QStringLiteral("owner")), member(2, QStringLiteral("admin"), true), member(3, QString())};
    EXPECT_EQ(roleIn(group, 1), QStringLiteral("owner"));
    EXPECT_EQ(roleIn(group, 2), QStringLiteral("admin"));
    EXPECT_EQ(roleIn(group, 3), QStringLiteral("member"));
    EXPECT_EQ(roleIn(group, 99), QStringLiteral("member"));
    EXPECT_TRUE(isManagerRole(QStringLiteral("owner")));
    EXPECT_TRUE(isManagerRole(QStringLiteral("admin")));
    EXPECT_FALSE(isManagerRole(QStringLiteral("member")));
    EXPECT_FALSE(isManagerRole(QString()));
}

TEST(GroupRules, RoleChipsNameOwnersAndAdminsOnly) {
    EXPECT_EQ(roleChipKey(QStringLiteral("owner")), QStringLiteral("role_owner"));
    EXPECT_EQ(roleChipKey(QStringLiteral("admin")), QStringLiteral("role_admin"));
    // An empty key means that no chip is named for this role.
    EXPECT_TRUE(roleChipKey(QStringLiteral("member")).isEmpty());
    EXPECT_TRUE(roleChipKey(QString()).isEmpty());
}

TEST(GroupRules, CandidatesAreContactsNotActiveInTheGroupInContactOrder) {
    Conversation group;
    group.members = {member(1, QStringLiteral("owner")), member(2, QStringLiteral("member")),
                     member(3, QStringLiteral("member"), true)};
    QList<UserInfo> contacts;
    // The ids are out of order on purpose: a result sorted by id would be 3, 4, 5 and fail the
    // check below.
    for (qint64 id : {4, 3, 2, 5}) {
        UserInfo user;
        user.id = id;
        contacts.append(user);
    }
    QList<qint64> ids;
    for (const UserInfo &user : addCandidates(contacts, group))
        ids << user.id;
    // 3 left the group and is offered again; 2 is in it.
    EXPECT_EQ(ids, (QList<qint64>{4, 3, 5}));
    // Without contacts there is nobody to offer, whoever is in the group.
    EXPECT_TRUE(addCandidates({}, group).isEmpty());
}
