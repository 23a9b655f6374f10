/*
 * Parses conversations, users, contact requests and invitations from JSON, then checks the values
 * derived from them, the defaults for absent keys and the JSON written back. Small builders supply
 * the keys that parsing needs, so a test spells out only what it varies. Round trips run fromJson,
 * toJson and fromJson again and compare whole records with operator==. The interface language is
 * global state behind currentLanguage(), so the test that changes it puts it back after each case.
 * The last test feeds damaged records to the readers and expects the refusal to name the offending
 * key.
 */
#include "api/conversation.h"
#include "api/current_language.h"
#include "api/user_info.h"
#include "malformed.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 me = 1;

// A null leftAt leaves the key out entirely, which is how a member who is still present looks. The
// role is left out too, so the tests can see its default.
Json member(qint64 userId, const char *displayName, const char *leftAt = nullptr) {
    Json json = {{"user_id", userId}, {"display_name", displayName}, {"joined_at", "2026-01-01T00:00:00Z"}};
    if (leftAt)
        json["left_at"] = leftAt;
    return json;
}

// The default title "Team" is there to be ignored: a direct conversation is named after its other
// member, so "Team" must not turn up in those results.
Conversation conversation(const char *kind, Json members, const char *title = "Team") {
    Json json = {{"id", 5}, {"kind", kind}, {"title", title}, {"created_at", "2026-01-01T00:00:00Z"}};
    // A nullptr argument becomes a null Json and means no "members" key at all, which is a
    // different input from an empty array.
    if (!members.is_null())
        json["members"] = std::move(members);
    return Conversation::fromJson(json);
}

// Sets the interface language for one test and restores it afterwards.
class LanguageScope {
public:
    // The initializer reads the old language before the body sets the new one; assigning _saved
    // after the call would save the wrong value.
    explicit LanguageScope(const QString &code) : _saved(currentLanguage()) { setCurrentLanguage(code); }
    ~LanguageScope() { setCurrentLanguage(_saved); }

private:
    QString _saved;
};

}  // namespace

TEST(ConversationTest, DisplayTitleOfDirectConversations) {
    // With no member other than the viewer, whether the list is missing or holds only the viewer,
    // the title is "?". An other member with an empty name gives an empty title, not "?".
    EXPECT_EQ(conversation("direct", nullptr).displayTitle(me), u"?"_s);
    EXPECT_FALSE(conversation("direct", nullptr).other(me));
    EXPECT_EQ(conversation("direct", Json::array({member(me, "Me")})).displayTitle(me), u"?"_s);
    EXPECT_EQ(conversation("direct", Json::array({member(me, "Me"), member(2, "")})).displayTitle(me), u""_s);
    EXPECT_EQ(conversation("direct", Json::array({member(me, "Me"), member(2, "Ana")})).displayTitle(me), u"Ana"_s);
    // A group keeps its own title even when that is empty; it does not borrow the name of Ana, its
    // only member.
    EXPECT_EQ(conversation("group", Json::array({member(2, "Ana")}), "").displayTitle(me), u""_s);
}

TEST(ConversationTest, SystemTitleFollowsTheInterfaceLanguage) {
    // The first four languages replace the stored title "Annonces" with a translated one. Spanish
    // has no translation here, so the stored title comes through.
    const struct {
        QString language;
        QString title;
    } cases[] = {{u"fr"_s, u"Velmora · Système"_s},
                 {u"en"_s, u"Velmora · System"_s},
                 {u"de"_s, u"Velmora · System"_s},
                 {u"it"_s, u"Velmora · Sistema"_s},
                 {u"es"_s, u"Annonces"_s}};
    const Conversation system = conversation("system", nullptr, "Annonces");
    for (const auto &c : cases) {
        // Lives for one iteration, so a failed expectation still leaves the earlier language in
        // place for the next case.
        LanguageScope language(c.language);
        EXPECT_EQ(system.displayTitle(me), c.title) << c.language.toStdString();
    }
}

TEST(ConversationTest, MembersWhoLeftAreFoundButNotActive) {
    const Conversation group = conversation(
        "group", Json::array({member(me, "Me"), member(2, "Ana", "2026-01-02T00:00:00Z"), member(3, "Bo")}));
    EXPECT_EQ(group.activeMembers().size(), 2);
    // Ana is skipped and the order is kept, so Bo moves from index 2 of the members to index 1 of
    // the active ones.
    EXPECT_EQ(group.activeMembers()[1].userId, 3);
    ASSERT_TRUE(group.member(2));
    EXPECT_TRUE(group.member(2)->leftAt);
    EXPECT_FALSE(group.member(4));
    // other() does not skip members who left: it finds Ana, although activeMembers() leaves her
    // out.
    EXPECT_EQ(group.other(me)->userId, 2);
}

TEST(ConversationTest, WritingAndReadingBackGivesTheSameRecord) {
    Json badged = member(2, "Ana");
    badged["badge"] = "staff";
    badged["last_read_message_id"] = 10;
    const Conversation group = conversation("group", Json::array({member(me, "Me"), badged}));
    EXPECT_EQ(group.members[0].role, u"member"_s);

    const Json written = group.toJson();
    // An absent badge is written as no key rather than as null or an empty string.
    EXPECT_FALSE(written["members"][0].contains("badge"));
    EXPECT_EQ(written["members"][1]["badge"], "staff");
    EXPECT_EQ(Conversation::fromJson(written), group);
}

TEST(UserInfoTest, PresenceIsNeverCached) {
    const UserInfo user = UserInfo::fromJson(
        Json::parse(R"({"id": 4, "username": "ana", "online": true, "last_seen_at": "2026-01-01T08:00:00Z"})"));
    EXPECT_EQ(user.online, true);
    const Json written = user.toJson();
    EXPECT_FALSE(written.contains("online"));
    EXPECT_FALSE(written.contains("badge"));

    UserInfo cached = UserInfo::fromJson(written);
    EXPECT_FALSE(cached.online);
    cached.online = true;
    // Setting the flag again is enough to make the records equal, so online is the only compared
    // value that the round trip dropped.
    EXPECT_EQ(cached, user);
}

TEST(ContactRequestTest, DefaultsAndRoundTrip) {
    const ContactRequest request =
        ContactRequest::fromJson(Json::parse(R"({"id": 8, "from": {"id": 1}, "to": {"id": 2, "badge": "new"}})"));
    EXPECT_EQ(request.status, u"pending"_s);
    // The flag is written only when it is true, as the second half of the test shows; its absence
    // reads back as not archived.
    EXPECT_FALSE(request.toJson().contains("archived"));
    EXPECT_EQ(ContactRequest::fromJson(request.toJson()), request);

    ContactRequest archived = request;
    archived.archived = true;
    EXPECT_EQ(archived.toJson()["archived"], true);
    EXPECT_EQ(ContactRequest::fromJson(archived.toJson()), archived);
}

TEST(InvitationTest, ResendsDefaultToOne) {
    const Invitation invitation = Invitation::fromJson(Json::parse(
        R"({"id": 3, "email": "a@b.fr", "status": "sent", "created_at": "2026-01-01T00:00:00Z",
            "expires_at": "2026-02-01T00:00:00Z"})"));
    EXPECT_EQ(invitation.resendsLeft, 1);
    EXPECT_FALSE(invitation.link);
    EXPECT_FALSE(invitation.archived);
}

TEST(PeopleRecordsTest, MalformedRecordsFailNamingTheKey) {
    const struct {
        // readAs<T> hides the record type behind one reader type, so a single table can hold all
        // four kinds of record.
        RecordReader read;
        const char *json;
        // For nested records this is the inner key: a member without "joined_at" is reported as
        // that, not as "members". Integers are strict as well, so 2.5 is refused as an id and 1.0
        // as resends_left, although 1.0 is a whole number.
        const char *key;
    } cases[] = {
        {readAs<Conversation>, R"({"id": "5", "kind": "direct", "created_at": "2026-01-01T00:00:00Z"})", "id"},
        {readAs<Conversation>, R"({"id": 5, "created_at": "2026-01-01T00:00:00Z"})", "kind"},
        {readAs<Conversation>,
         R"({"id": 5, "kind": "group", "created_at": "2026-01-01T00:00:00Z", "members": [{"user_id": 2}]})",
         "joined_at"},
        {readAs<Conversation>, R"({"id": 5, "kind": "group", "created_at": "2026-01-01", "members": {}})", "members"},
        {readAs<UserInfo>, R"({"id": 4, "online": "yes"})", "online"},
        {readAs<UserInfo>, R"({"username": "ana"})", "id"},
        {readAs<ContactRequest>, R"({"id": 8, "from": {"id": 1}})", "to"},
        {readAs<ContactRequest>, R"({"id": 8, "from": {"id": 1}, "to": {"id": 2.5}})", "id"},
        {readAs<Invitation>, R"({"id": 3, "email": "a@b.fr", "status": "sent", "created_at": "2026-01-01T00:00:00Z"})",
         "expires_at"},
        {readAs<Invitation>, R"({"id": 3, "email": "a@b.fr", "status": "sent", "created_at": "2026-01-01T00:00:00Z",
             "expires_at": "2026-02-01T00:00:00Z", "resends_left": 1.0})",
         "resends_left"},
    };
    for (const auto &c : cases)
        expectRefused(c.read, Json::parse(c.json), c.key);
}
