/*
 * Pins down how the account, storage, session, passkey, receipt and privacy records read JSON from
 * the service. Reading has two degrees of strictness: fromJson refuses a record when a required
 * key is missing or certain keys have the wrong type, while other values quietly fall back to a
 * default. Me also keeps its raw JSON, which holds keys it does not know and reflects what the
 * setters change. Checks that depend on time use the fixed now below instead of the clock.
 */
#include "api/me.h"
#include "api/message_receipt.h"
#include "api/my_storage.h"
#include "api/privacy_choices.h"
#include "api/sign_ins.h"
#include "malformed.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The smallest account these tests read, with extra laid over it. A key in extra replaces the one
// here, so {"role", "admin"} turns the user into an administrator.
Json account(Json extra = Json::object()) {
    Json json = {{"id", 1}, {"email", "ana@example.fr"}, {"username", "ana"}, {"display_name", "Ana"},
                 {"role", "user"}};
    json.update(extra);
    return json;
}

Me meWithStorage(const char *storage) { return Me::fromJson(account({{"storage", Json::parse(storage)}})); }

const QDateTime now(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

}  // namespace

TEST(MeTest, TypedFieldsAndDefaults) {
    // A date that cannot be read gives no value here instead of refusing the account.
    const Me me = Me::fromJson(account({{"totp_enabled_at", "never"}, {"totp_last_used_at", "2026-01-01T00:00:00Z"}}));
    EXPECT_EQ(me.locale, u"fr"_s);
    EXPECT_EQ(me.inviteQuota, 0);
    EXPECT_FALSE(me.totpEnabledAt);
    EXPECT_EQ(me.totpLastUsedAt, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(me.isAdmin());
    EXPECT_TRUE(Me::fromJson(account({{"role", "admin"}})).isAdmin());
    // Reading the raw JSON again must give an equal account, so nothing is lost by storing it in
    // that form.
    EXPECT_EQ(Me::fromJson(me.raw()), me);
}

TEST(MeTest, KeysThatTheServiceAddsAreKept) {
    const Me me = Me::fromJson(account({{"future_feature", {{"on", true}}}}));
    EXPECT_EQ(me.raw()["future_feature"]["on"], true);
}

TEST(MeTest, StoragePercentage) {
    // The share is cut down to a whole number, 51.2 to 51, and may pass 100. A quota of 0 counts
    // as full, while a negative or missing one gives no percentage. In the last case used_bytes ×
    // 100 would not fit in 64 bits, yet the answer must be 98.
    const struct {
        const char *storage;
        std::optional<qint64> pct;
    } cases[] = {
        {R"({"used_bytes": 512, "quota_bytes": 1000})", 51},
        {R"({"used_bytes": 512, "quota_bytes": 0})", 100},
        {R"({"used_bytes": 512, "quota_bytes": -1})", std::nullopt},
        {R"({"used_bytes": 1500, "quota_bytes": 1000})", 150},
        {R"({"used_bytes": 512})", std::nullopt},
        {R"({"used_bytes": 9000000000000000000, "quota_bytes": 9100000000000000000})", 98},
    };
    for (const auto &c : cases)
        EXPECT_EQ(meWithStorage(c.storage).storagePct(), c.pct) << c.storage;
}

TEST(MeTest, OnDemandGetters) {
    const Me me = meWithStorage(R"({"quota_bytes": 1000, "cache_max_bytes": 50})");
    EXPECT_EQ(me.cacheMaxBytes(), 1000);
    EXPECT_FALSE(Me::fromJson(account()).cacheMaxBytes());
    // Joins several values with "|" and writes "null" for a missing one, so the places stay fixed.
    // The first place is the staff value, or "user" without one, and the fourth is the storage
    // quota.
    EXPECT_EQ(Me::fromJson(account()).entitlement(), u"user|standard|null|null|null"_s);
    EXPECT_EQ(Me::fromJson(account({{"staff", "support"}, {"plan", "pro"}, {"plan_until", "2027-01-01"},
                                    {"storage", {{"quota_bytes", 1000}}}}))
                  .entitlement(),
              u"support|pro|2027-01-01|1000|null"_s);

    // Getters read leniently: the text "true" is not the boolean true, 3.7 is cut to 3, and a null
    // plan counts as no plan, which reads as "standard".
    const Me flags = Me::fromJson(account({{"invites_closed", "true"}, {"hide_badge", true}, {"terms_version", 3.7},
                                           {"plan", nullptr}, {"assistant", {{"allowed", true}}}}));
    EXPECT_FALSE(flags.invitesClosed());
    EXPECT_TRUE(flags.hideBadge());
    EXPECT_EQ(flags.termsVersion(), 3);
    EXPECT_EQ(flags.termsRequired(), 0);
    EXPECT_FALSE(flags.hasPlan());
    EXPECT_EQ(flags.plan(), u"standard"_s);
    EXPECT_EQ(flags.staff(), u"user"_s);
    EXPECT_TRUE(flags.assistantAllowed());
    EXPECT_FALSE(flags.assistantAvailable());
}

TEST(MeTest, SettersChangeOnlyTheirKeys) {
    Me me = meWithStorage(R"({"used_bytes": 5, "quota_bytes": 1000, "by_kind": {}})");
    // The update is merged into the known storage: used_bytes is replaced, a null quota keeps the
    // old 1000, by_kind stays, and the key "other" is not taken over. The percentage then follows
    // from the merged values, 10 of 1000.
    const Json storage = me.setStorage(Json::parse(R"({"used_bytes": 10, "quota_bytes": null, "other": 1})"));
    EXPECT_EQ(storage, Json::parse(R"({"used_bytes": 10, "quota_bytes": 1000, "by_kind": {}})"));
    EXPECT_EQ(me.raw()["storage"], storage);
    EXPECT_EQ(me.storagePct(), 1);

    Me assistant = Me::fromJson(account({{"assistant", {{"allowed", true}}}}));
    assistant.setAssistantAvailable(true);
    EXPECT_TRUE(assistant.assistantAvailable());
    EXPECT_TRUE(assistant.assistantAllowed());
}

TEST(MeTest, RestrictionLastsUntilItsDate) {
    // A restriction holds while its date is strictly after now, so one second later counts and the
    // same second does not. Without a readable date there is no restriction, whereas a missing
    // reason just reads as empty.
    const struct {
        Json value;
        std::optional<Restriction> expected;
    } cases[] = {
        {{{"reason", "spam"}, {"until", "2026-01-15T12:00:01Z"}},
         Restriction{u"spam"_s, QDateTime(QDate(2026, 1, 15), QTime(12, 0, 1), Qt::UTC)}},
        {{{"until", "2026-02-01T00:00:00Z"}}, Restriction{u""_s, QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC)}},
        {{{"reason", "spam"}, {"until", "2026-01-15T11:59:59Z"}}, std::nullopt},
        {{{"reason", "spam"}, {"until", "2026-01-15T12:00:00Z"}}, std::nullopt},
        {{{"reason", "spam"}, {"until", "soon"}}, std::nullopt},
        {{{"reason", "spam"}}, std::nullopt},
        {Json("2027-01-01T00:00:00Z"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Restriction::maybe(c.value, now), c.expected) << c.value.dump();
    EXPECT_EQ(Me::fromJson(account({{"restriction", cases[0].value}})).restriction(now), cases[0].expected);
    // QDateTime compares moments, whatever their time zone, so the comparison above would not
    // notice a local time; the UTC form needs its own check.
    EXPECT_EQ(Restriction::maybe(cases[0].value, now)->until.timeSpec(), Qt::UTC);
}

TEST(MyStorageTest, EmptySummaryHasTheDefaults) {
    const MyStorage storage = MyStorage::fromJson(Json::object());
    EXPECT_EQ(storage, MyStorage{});
    // The same -1 in an account's quota_bytes gives no percentage, so an empty summary does not
    // look full.
    EXPECT_EQ(storage.quotaBytes, -1);
    EXPECT_EQ(storage.minAgeDays, 30);
    EXPECT_EQ(storage.startPct, 95);
    EXPECT_EQ(storage.targetPct, 80);
    EXPECT_FALSE(storage.autoClean);
}

TEST(MyStorageTest, KindsAndLastCleaning) {
    // Mixes usable and odd values: fractions are cut (10.9 to 10, 40.5 to 40), the text "yes" does
    // not switch cleaning on, and a kind without a number stays in its map with 0.
    const MyStorage storage = MyStorage::fromJson(Json::parse(R"({
        "used_bytes": 10.9, "auto_clean": "yes", "own_quota": true, "auto_clean_kinds": ["video", "document"],
        "by_kind": {"photo": {"bytes": 100}, "video": {}},
        "cleanable_by_kind": {"photo": 40.5, "video": null},
        "last_clean": {"files": 3, "bytes": 2048, "at": "2026-01-10T03:00:00Z"}})"));
    EXPECT_EQ(storage.usedBytes, 10);
    EXPECT_FALSE(storage.autoClean);
    EXPECT_TRUE(storage.ownQuota);
    EXPECT_EQ(storage.autoCleanKinds, (QStringList{u"video"_s, u"document"_s}));
    EXPECT_EQ(storage.byKind, (QMap<QString, qint64>{{u"photo"_s, 100}, {u"video"_s, 0}}));
    EXPECT_EQ(storage.cleanableByKind, (QMap<QString, qint64>{{u"photo"_s, 40}, {u"video"_s, 0}}));
    EXPECT_EQ(storage.lastCleanFiles, 3);
    EXPECT_EQ(storage.lastCleanAt, QDateTime(QDate(2026, 1, 10), QTime(3, 0), Qt::UTC));
}

TEST(SessionInfoTest, LocationFallsBackToEnglishThenEmpty) {
    const Json base = Json::parse(R"({"id": 2, "last_used_at": "2026-01-01T00:00:00Z"})");
    Json json = base;
    // The Italian entry is a number, so it counts as missing. With no English text yet, both "de"
    // and "it" give an empty text; once "en" is added, "de" takes that one.
    json["location"] = {{"fr", "Paris, France"}, {"it", 5}};
    const SessionInfo french = SessionInfo::fromJson(json);
    EXPECT_EQ(french.location(u"fr"_s), u"Paris, France"_s);
    EXPECT_EQ(french.location(u"de"_s), u""_s);
    EXPECT_EQ(french.location(u"it"_s), u""_s);
    json["location"]["en"] = "Paris, France (en)";
    EXPECT_EQ(SessionInfo::fromJson(json).location(u"de"_s), u"Paris, France (en)"_s);
    EXPECT_EQ(SessionInfo::fromJson(base).clientBuild, 0);
}

TEST(PasskeyInfoTest, LastUseThatIsNoDateReadsAsNone) {
    // Only the last use may be unreadable: the same "never" in created_at refuses the record, as
    // the table of malformed records shows.
    const PasskeyInfo passkey = PasskeyInfo::fromJson(
        Json::parse(R"({"id": 1, "created_at": "2026-01-01T00:00:00Z", "last_used_at": "never", "unlocks": true})"));
    EXPECT_FALSE(passkey.lastUsedAt);
    EXPECT_TRUE(passkey.unlocks);
    EXPECT_FALSE(passkey.synced);
}

TEST(AccountRecordsTest, MalformedRecordsFailNamingTheKey) {
    // Each case has one fault, and the refusal must name its key. For a fault inside a nested
    // value, such as {"photo": 5}, that is the outer key, by_kind. Whole-number keys differ in
    // strictness: client_build refuses 87.0, while the id of a stored file accepts 4.0 but not the
    // text "1".
    const struct {
        RecordReader read;
        const char *json;
        const char *key;
    } cases[] = {
        {readAs<Me>, R"({"id": 1, "username": "a", "display_name": "A", "role": "user"})", "email"},
        {readAs<Me>, R"({"id": 1, "email": "e", "username": "a", "display_name": "A", "role": "user", "private": 1})",
         "private"},
        {readAs<Me>,
         R"({"id": 1, "email": "e", "username": "a", "display_name": "A", "role": "user", "invite_quota": 2.5})",
         "invite_quota"},
        {readAs<SessionInfo>, R"({"id": 2, "last_used_at": "2026-01-01T00:00:00Z", "client_build": 87.0})",
         "client_build"},
        {readAs<SessionInfo>, R"({"id": 2})", "last_used_at"},
        {readAs<SessionInfo>, R"({"id": 2, "last_used_at": "2026-01-01T00:00:00Z", "location": "Paris"})",
         "location"},
        {readAs<PasskeyInfo>, R"({"id": 1, "created_at": "never"})", "created_at"},
        {readAs<PasskeyInfo>, R"({"id": 1, "created_at": "2026-01-01T00:00:00Z", "platform": 3})", "platform"},
        {readAs<MessageReceipt>, R"({"user_id": 1, "delivered": "yes"})", "delivered"},
        {readAs<MessageReceipt>, R"({"read": true})", "user_id"},
        {readAs<StoredFile>, R"({"id": 1, "conversation_id": 2})", "created_at"},
        {readAs<StoredFile>, R"({"id": "1", "conversation_id": 2, "created_at": "2026-01-01T00:00:00Z"})", "id"},
        {readAs<MyStorage>, R"({"by_kind": {"photo": 5}})", "by_kind"},
        {readAs<MyStorage>, R"({"cleanable_by_kind": {"photo": "5"}})", "cleanable_by_kind"},
        {readAs<MyStorage>, R"({"auto_clean_kinds": [1]})", "auto_clean_kinds"},
    };
    for (const auto &c : cases)
        expectRefused(c.read, Json::parse(c.json), c.key);
}

TEST(ServiceRecordsTest, LenientIdsAndReceipts) {
    // Fractions are cut, 2.9 to 2, and a missing category becomes "document".
    const StoredFile file = StoredFile::fromJson(
        Json::parse(R"({"id": 4.0, "conversation_id": 2.9, "created_at": "2026-01-01T00:00:00Z"})"));
    EXPECT_EQ(file.id, 4);
    EXPECT_EQ(file.conversationId, 2);
    EXPECT_EQ(file.category, u"document"_s);
    // The delivered flag may be left out, though a value of the wrong type in it is refused.
    const MessageReceipt receipt =
        MessageReceipt::fromJson(Json::parse(R"({"user_id": 3, "read": true, "read_at": "2026-01-01T00:00:00Z"})"));
    EXPECT_EQ(receipt.userId, 3);
    EXPECT_FALSE(receipt.deliveredAt);
    EXPECT_TRUE(receipt.readAt);
}

TEST(PrivacyChoicesTest, AudiencesDefaultToTheFirstChoice) {
    const PrivacyChoices none;
    EXPECT_EQ(none.audience(u"online"_s), u"contacts"_s);
    EXPECT_EQ(none.audience(u"photo"_s), u"groups"_s);
    EXPECT_EQ(none.audience(u"status"_s), u"groups"_s);
    EXPECT_EQ(none.audience(u"calls"_s), u"contacts"_s);
    EXPECT_EQ(PrivacyChoices::audienceChoices(u"online"_s), (QStringList{u"contacts"_s, u"last_seen"_s}));

    // A choice that is not text is ignored, so last_seen falls back to its default, "contacts".
    const PrivacyChoices chosen(Json::parse(R"({"photo": "nobody", "last_seen": 3})"));
    EXPECT_EQ(chosen.audience(u"photo"_s), u"nobody"_s);
    EXPECT_EQ(chosen.audience(u"last_seen"_s), u"contacts"_s);
}

// Typing and read receipts are turned off by a literal false alone; 0 and null leave them on.
// Archiving works the other way round and is off when nothing is said. A value that is no object,
// such as an array, counts as no choices.
TEST(PrivacyChoicesTest, SwitchesAreOnUnlessFalse) {
    EXPECT_TRUE(PrivacyChoices().typing());
    EXPECT_TRUE(PrivacyChoices(Json::parse(R"({"typing": 0, "read_receipts": null})")).typing());
    EXPECT_FALSE(PrivacyChoices(Json::parse(R"({"typing": false})")).typing());
    EXPECT_TRUE(PrivacyChoices(Json::parse(R"({"read_receipts": null})")).readReceipts());
    EXPECT_FALSE(PrivacyChoices(Json::parse(R"({"read_receipts": false})")).readReceipts());
    EXPECT_FALSE(PrivacyChoices().keepArchived());
    EXPECT_EQ(PrivacyChoices(Json::parse(R"({"keep_archived": false})")).keepArchived(), false);
    EXPECT_TRUE(PrivacyChoices(Json::array()).typing());
}

TEST(PrivacyChoicesTest, ExceptionsAndDefaultEphemeral) {
    // In the exceptions 4.0 becomes 4, the text "x" is dropped and the second 3 merges in the set.
    // The duration is cut to 86400, and 0 stands for none chosen.
    const PrivacyChoices choices(
        Json::parse(R"({"except": {"photo": [3, 4.0, "x", 3]}, "default_ephemeral": 86400.5})"));
    EXPECT_EQ(choices.except(u"photo"_s), (QSet<qint64>{3, 4}));
    EXPECT_TRUE(choices.except(u"calls"_s).isEmpty());
    EXPECT_EQ(choices.defaultEphemeral(), 86400);
    EXPECT_EQ(PrivacyChoices().defaultEphemeral(), 0);
}
