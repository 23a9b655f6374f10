/*
 * Pins down the decisions behind the contacts pages as plain functions: which contacts a search
 * matches, which text key a title or message uses, what a presence line says, and which buttons or
 * quota an invitation gets. No window or service is involved; each test feeds small records or a
 * table of cases and compares the answers.
 */
#include "api/json.h"
#include "api/me.h"
#include "screens/contacts/contacts_rules.h"

#include <gtest/gtest.h>

namespace {

UserInfo user(const QString &name, const QString &username) {
    UserInfo info;
    info.id = 7;
    info.displayName = name;
    info.username = username;
    return info;
}

Me meFrom(const Json &fields) {
    // A complete record that the case's fields are laid over: update() replaces keys that are
    // already there and adds the others, so a case names only what it is about.
    Json record{{"id", 1}, {"email", "a@b.test"}, {"username", "a"}, {"display_name", "A"}, {"role", "user"}};
    record.update(fields);
    return Me::fromJson(record);
}

}  // namespace

TEST(ContactsSearch, FoldsCaseAndAccentsOverNameAndUsername) {
    // Name and username are searched as one folded text, "elodie bern.e". So "lodie b" matches
    // across the joint, while "bern.ex" fails on its last letter.
    const struct {
        const char *search;
        bool matches;
    } cases[] = {
        {"", true},           {"e", true},          {"ELODIE", true},   {"élodie", true},
        {"lodie b", true},    {"bern.e", true},     {"zoé", false},     {"bern.ex", false},
        {"élodie  bern", false},  // one space joins the name and the username
    };
    const UserInfo elodie = user(QStringLiteral("Élodie"), QStringLiteral("bern.e"));
    for (const auto &c : cases)
        EXPECT_EQ(userMatches(elodie, QString::fromUtf8(c.search)), c.matches) << c.search;
}

TEST(ContactsSelection, TitleKeyByTabAndCount) {
    // Zero uses the singular key as one does; the plural starts at 2.
    EXPECT_EQ(selectionTitleKey(ContactsTab::contacts, 0), "contacts_selected_one");
    EXPECT_EQ(selectionTitleKey(ContactsTab::contacts, 1), "contacts_selected_one");
    EXPECT_EQ(selectionTitleKey(ContactsTab::contacts, 2), "contacts_selected");
    EXPECT_EQ(selectionTitleKey(ContactsTab::requests, 1), "requests_selected_one");
    EXPECT_EQ(selectionTitleKey(ContactsTab::requests, 5), "requests_selected");
}

TEST(ContactsSelection, ChosenKeepsTheListOrderAndIgnoresGoneIds) {
    // Of the listed ids 5 and 9 are selected and kept, 3 is not selected, and 42 is selected but
    // no longer listed, so it drops out. The last argument tells how to get the id from an item;
    // here the items are ids themselves.
    const QList<qint64> listed{5, 3, 9};
    const std::set<qint64> selection{9, 5, 42};
    EXPECT_EQ(chosenOf(listed, selection, [](qint64 id) { return id; }), (QList<qint64>{5, 9}));
}

TEST(ContactsPresence, StatusThenOnlineThenUsernameThenLastSeen) {
    const QLocale english(QStringLiteral("en_GB"));
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    // One contact gains a field at a time, and each new field outranks those before it: the
    // last-seen time replaces the username, being online replaces that, and a status text replaces
    // them all. `now` is passed in, so 300 seconds earlier gives "5 min" on any day.
    UserInfo contact = user(QStringLiteral("Bob"), QStringLiteral("bob.m"));
    EXPECT_EQ(presenceLine(english, contact, now), "@bob.m");
    contact.lastSeenAt = now.addSecs(-5 * 60);
    EXPECT_EQ(presenceLine(english, contact, now), "seen 5 min ago");
    contact.online = true;
    EXPECT_EQ(presenceLine(english, contact, now), "online");
    contact.status = QStringLiteral("At sea");
    EXPECT_EQ(presenceLine(english, contact, now), "At sea");
}

TEST(InvitePanelRule, ClosedUnlimitedOrWeeklyQuota) {
    // The weekly count is held between 0 and the quota, and the fill is their ratio: 2 of 5 gives
    // 0.4, 7 of 5 counts as 5 and fills the bar, -3 counts as 0. A record without a quota counts
    // as used up. A quota of -1 means unlimited, unless invitations are closed, which comes first.
    const struct {
        const char *name;
        Json fields;
        InvitePanel::Kind kind;
        qint64 used;
        qreal fill;
        bool reached;
    } cases[] = {
        {"no quota in the record", Json::object(), InvitePanel::Kind::weekly, 0, 1.0, true},
        {"quota used beyond", {{"invite_quota", 5}, {"invites_used", 7}}, InvitePanel::Kind::weekly, 5, 1.0, true},
        {"two of five", {{"invite_quota", 5}, {"invites_used", 2}}, InvitePanel::Kind::weekly, 2, 0.4, false},
        {"negative used", {{"invite_quota", 4}, {"invites_used", -3}}, InvitePanel::Kind::weekly, 0, 0.0, false},
        {"unlimited", {{"invite_quota", -1}, {"invites_used", 9}}, InvitePanel::Kind::unlimited, 0, 1.0, true},
        {"closed whatever the quota", {{"invite_quota", -1}, {"invites_closed", true}}, InvitePanel::Kind::closed, 0, 1.0, true},
    };
    for (const auto &c : cases) {
        const InvitePanel panel = invitePanelOf(meFrom(c.fields));
        EXPECT_EQ(panel.kind, c.kind) << c.name;
        // For the closed and unlimited kinds only the kind is compared; their last three columns
        // just complete the row.
        if (c.kind != InvitePanel::Kind::weekly)
            continue;
        EXPECT_EQ(panel.used, c.used) << c.name;
        EXPECT_DOUBLE_EQ(panel.fill, c.fill) << c.name;
        EXPECT_EQ(panel.reached, c.reached) << c.name;
    }
}

TEST(AddByEmailResult, SnackBarKeyByKindAndMail) {
    // The mail flag decides between the two invitation keys. A kind that is empty or not known,
    // such as "queued", is treated like an invitation, so its key follows the flag too.
    EXPECT_EQ(addResultKey(QStringLiteral("request"), false), "request_sent");
    EXPECT_EQ(addResultKey(QStringLiteral("accepted"), true), "now_contacts");
    EXPECT_EQ(addResultKey(QStringLiteral("invitation"), true), "invitation_sent");
    EXPECT_EQ(addResultKey(QStringLiteral("invitation"), false), "invitation_created_no_mail");
    EXPECT_EQ(addResultKey(QString(), false), "invitation_created_no_mail");
    EXPECT_EQ(addResultKey(QStringLiteral("queued"), true), "invitation_sent");
}

TEST(InvitationTile, ButtonsByStatusResendsAndClosedScheme) {
    // Resending takes a pending or expired invitation with a resend left and is not offered for a
    // pending one while the scheme is closed. Revoking depends on the status alone: a pending
    // invitation can be revoked with 0 resends left and under a closed scheme.
    const struct {
        const char *status;
        qint64 resendsLeft;
        bool closed;
        bool resend;
        bool revoke;
    } cases[] = {
        {"pending", 1, false, true, true},  {"pending", 0, false, false, true}, {"pending", 1, true, false, true},
        {"expired", 1, false, true, false}, {"expired", 0, false, false, false}, {"used", 1, false, false, false},
        {"revoked", 1, false, false, false},
    };
    for (const auto &c : cases) {
        Invitation invitation;
        invitation.status = QString::fromLatin1(c.status);
        invitation.resendsLeft = c.resendsLeft;
        const InvitationButtons buttons = invitationButtons(invitation, c.closed);
        EXPECT_EQ(buttons.resend, c.resend) << c.status << " " << c.resendsLeft << " " << c.closed;
        EXPECT_EQ(buttons.revoke, c.revoke) << c.status << " " << c.resendsLeft << " " << c.closed;
    }
}
