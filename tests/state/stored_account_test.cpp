/*
 * Checks how the local cache is read back into an account and messages, and written out again.
 * `readMeta` puts a "meta" value through both forms of StoredAccount::fromMeta, a Json tree and a
 * document parsed from text, and expects one result, so the tests built on it cover both readers.
 * The rule they hold to is that a wrong version or an unreadable account refuses the whole, while
 * a malformed part is dropped and the rest kept. Many start from `fullMeta` and damage a copy; the
 * last two compare fixture files byte for byte with what is written back.
 */
#include "build_paths.h"
#include "records.h"

#include "qt_printers.h"

#include "api/json_document.h"
#include "api/json_read.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const QString &name) {
    QFile file(inSourceFolder(QStringLiteral("tests/state/fixtures/") + name));
    // ADD_FAILURE marks the test as failed but does not leave the function, which returns a value
    // and so cannot use an ASSERT. The caller then goes on with an empty array.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no fixture " << name.toStdString();
    return file.readAll();
}

Json accountJson() {
    return Json{{"id", 1}, {"email", "alice@example.org"}, {"username", "alice"}, {"display_name", "Alice"},
                {"role", "user"}};
}

// The undamaged starting point. Tests count on one conversation, one contact, one assistant turn,
// archived id 11, and the cursor 42 that storedAccount sets.
Json fullMeta() {
    StoredAccount stored = storedAccount(accountJson(), 2);
    stored.archivedIds = {11};
    AssistantTurn turn;
    turn.question = QStringLiteral("q");
    // A topic makes the turn read back as answered; with neither topic nor error it would come
    // back as unavailable.
    turn.topic = QStringLiteral("t");
    stored.assistantTurns = {turn};
    return stored.toMeta();
}

// "meta" read from its text, as a start reads it, after checking that a tree
// of it reads the same: the same account, the same parts dropped.
std::optional<StoredAccount> readMeta(const Json &meta, QStringList *dropped = nullptr) {
    // Each reader fills a list of its own, so that the two can be compared; the caller gets the
    // one from the text.
    QStringList droppedFromTree;
    const std::optional<StoredAccount> fromTree = StoredAccount::fromMeta(meta, &droppedFromTree);
    const JsonDocument document(dumpJson(meta));
    QStringList droppedFromText;
    std::optional<StoredAccount> fromText = StoredAccount::fromMeta(document.root(), &droppedFromText);
    EXPECT_EQ(bool(fromText), bool(fromTree)) << meta.dump();
    if (fromText && fromTree) {
        // The accounts are compared through what they write, so a difference in something toMeta
        // leaves out would not show here.
        EXPECT_EQ(fromText->toMeta(), fromTree->toMeta());
    }
    EXPECT_EQ(droppedFromText, droppedFromTree);
    if (dropped)
        *dropped = droppedFromText;
    return fromText;
}

TEST(StoredAccount, RefusesOtherVersionsAndUnreadableAccounts) {
    Json meta = fullMeta();
    EXPECT_TRUE(readMeta(meta));
    // The version has to be the right integer, not merely an equal-looking value: the text "1" and
    // the floating-point 1.0 are refused like 2 or null. The last value, 2 to the power of 63, is
    // one more than a signed 64-bit integer can hold.
    for (const Json &version : {Json(2), Json("1"), Json(1.0), Json(), Json(-1), Json(std::uint64_t(1) << 63)}) {
        Json other = meta;
        other["v"] = version;
        EXPECT_FALSE(readMeta(other)) << version.dump();
    }
    Json noAccount = meta;
    // An account that cannot be read, or is absent as in the next step, refuses the whole cache:
    // without an owner the other parts are of no use.
    noAccount["me"] = Json{{"id", "not a number"}};
    EXPECT_FALSE(readMeta(noAccount));
    noAccount.erase("me");
    EXPECT_FALSE(readMeta(noAccount));
    EXPECT_FALSE(readMeta(Json::array()));
}

// One malformed part is dropped; everything else of the cache is kept.
struct DamageCase {
    const char *name;
    // Edits a full "meta" in place, before it is read.
    std::function<void(Json &)> damage;
    // True when the damaged part is gone; most cases also look at a neighbouring part to see that
    // it stayed.
    std::function<bool(const StoredAccount &)> dropped;
};

// Without this, GoogleTest would print the bytes of the struct, which say nothing about two
// std::function members.
void PrintTo(const DamageCase &c, std::ostream *out) { *out << c.name; }

class Damage : public testing::TestWithParam<DamageCase> {};

TEST_P(Damage, DropsOnlyTheDamagedPart) {
    Json meta = fullMeta();
    GetParam().damage(meta);
    QStringList dropped;
    const std::optional<StoredAccount> stored = readMeta(meta, &dropped);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(dropped.isEmpty());
    EXPECT_TRUE(GetParam().dropped(*stored));
    // The account, the cursor and the archived ids are touched by no case in the table, so these
    // three checks hold for every one. A new case that damages one of them needs its own test.
    EXPECT_EQ(stored->me->id, 1);
    EXPECT_EQ(stored->cursor, 42);
    EXPECT_EQ(stored->archivedIds, IdSet{11});
}

// How much is lost depends on the part. In a list of objects only the bad element goes: the 17
// pushed after the one good turn leaves that turn. A list of ids goes as a whole: [1, "two"]
// leaves no starred id, not even 1. A list of the wrong type reads as empty. Ids written as text,
// as in ["11"], are not accepted.
INSTANTIATE_TEST_SUITE_P(
    Meta, Damage,
    testing::Values(
        DamageCase{"AssistantTurn",
                   [](Json &meta) { meta["assistant"].push_back(17); },
                   [](const StoredAccount &s) { return s.assistantTurns.size() == 1 && s.conversations.size() == 1; }},
        DamageCase{"Conversation",
                   [](Json &meta) { meta["conversations"].push_back(Json{{"id", "x"}}); },
                   [](const StoredAccount &s) { return s.conversations.size() == 1 && s.contacts.size() == 1; }},
        DamageCase{"Contact",
                   [](Json &meta) { meta["contacts"].push_back(Json{{"username", "no id"}}); },
                   [](const StoredAccount &s) { return s.contacts.size() == 1; }},
        DamageCase{"IdList",
                   [](Json &meta) { meta["starred_ids"] = Json::array({1, "two"}); },
                   [](const StoredAccount &s) { return s.starredIds.empty() && s.assistantTurns.size() == 1; }},
        DamageCase{"ListOfTheWrongType",
                   [](Json &meta) { meta["contacts"] = "none"; },
                   [](const StoredAccount &s) { return s.contacts.empty() && s.conversations.size() == 1; }},
        DamageCase{"ContactRequest",
                   [](Json &meta) { meta["contact_requests"]["incoming"].push_back(Json{{"id", 8}}); },
                   [](const StoredAccount &s) { return s.incoming.isEmpty() && s.contacts.size() == 1; }},
        DamageCase{"LockedIds",
                   [](Json &meta) { meta["locks"]["conversation_ids"] = Json::array({"11"}); },
                   [](const StoredAccount &s) { return s.lockedIds.empty() && s.conversations.size() == 1; }}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

TEST(StoredAccount, OptionalKeysMayBeMissingAndMutesSkipBadEntries) {
    Json meta = fullMeta();
    meta.erase("assistant");
    meta.erase("cursor");
    // Of these four mutes only "11" survives: "x" is not a number, "tomorrow" is not a date, and 5
    // is not text. One bad entry does not cost the others, unlike in a list of ids.
    meta["mutes"] = Json{{"11", "2026-04-01T09:30:00.000Z"}, {"x", "2026-04-01T09:30:00.000Z"}, {"12", "tomorrow"},
                         {"13", 5}};
    // An empty verifier reads as none, while the locked ids beside it are kept.
    meta["locks"] = Json{{"conversation_ids", Json::array({11})}, {"verifier", ""}};
    // A privacy part of the wrong type is left unset and does not refuse the cache.
    meta["privacy"] = "not an object";
    const std::optional<StoredAccount> stored = readMeta(meta);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->assistantTurns.isEmpty());
    EXPECT_FALSE(stored->privacy);
    // A missing cursor reads as 0, not as the 42 that was erased.
    EXPECT_EQ(stored->cursor, 0);
    ASSERT_EQ(stored->mutedUntil.size(), 1u);
    EXPECT_EQ(stored->mutedUntil.at(11).toUTC(), QDateTime(QDate(2026, 4, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(stored->lockedIds, IdSet{11});
    EXPECT_FALSE(stored->lockVerifier);
}

TEST(StoredAccount, IdsAreTruncatedNumbers) {
    // 1.9 is cut to 1, not rounded to 2, and the repeated 3 counts once in the set.
    EXPECT_EQ(idsOf(Json::array({3, 1.9, 3})), (IdSet{1, 3}));
    // Something other than an array gives no ids, whereas an element that is not a number throws,
    // as the next check shows.
    EXPECT_EQ(idsOf(Json::object()), IdSet{});
    EXPECT_THROW(idsOf(Json::array({1, nullptr})), std::exception);
}

TEST(StoredAccount, AssistantTurnsKeepTheirJsonForm) {
    AssistantTurn secret;
    secret.question = QStringLiteral("mon mot de passe est…");
    secret.error = QStringLiteral("secret");
    // A turn whose error is "secret" is written with an empty question, so the text the user typed
    // does not reach the disk.
    EXPECT_EQ(secret.toJson()["q"], "");
    // An unset rating is left out of the JSON, not written as null.
    EXPECT_FALSE(secret.toJson().contains("rated"));
    // A turn with neither an error nor a topic reads back as unavailable.
    const AssistantTurn bare = AssistantTurn::fromJson(Json{{"q", "?"}, {"a", ""}, {"topic", ""}, {"links", Json::array()}});
    EXPECT_EQ(bare.error, std::optional<QString>("assistant_unavailable"));
}

// Stored turns read strictly: a value of the wrong type fails the turn, which
// the cache then drops alone.
TEST(StoredAccount, AMalformedAssistantTurnIsDroppedAlone) {
    // Each turn has exactly one field of the wrong type; the others are valid, so that field alone
    // must cause the failure.
    const Json malformed[] = {
        Json{{"q", 5}, {"topic", "t"}},
        Json{{"q", "?"}, {"a", true}, {"topic", "t"}},
        Json{{"q", "?"}, {"topic", Json::array()}},
        Json{{"q", "?"}, {"topic", "t"}, {"links", "password"}},
        Json{{"q", "?"}, {"topic", "t"}, {"rated", 1}},
        Json{{"q", "?"}, {"topic", "t"}, {"error", false}},
    };
    for (const Json &turn : malformed) {
        EXPECT_THROW(AssistantTurn::fromJson(turn), FormatException) << turn.dump();
        Json meta = fullMeta();
        meta["assistant"].push_back(turn);
        // A good turn after the bad one shows that reading goes on past the failure and does not
        // stop there.
        meta["assistant"].push_back(Json{{"q", "next"}, {"topic", "t"}});
        QStringList dropped;
        const std::optional<StoredAccount> stored = readMeta(meta, &dropped);
        ASSERT_TRUE(stored) << turn.dump();
        EXPECT_EQ(dropped.size(), 1) << turn.dump();
        // Three turns were in the list: the one from `fullMeta`, the malformed one and "next". Two
        // remain, so "next" moves up to index 1.
        ASSERT_EQ(stored->assistantTurns.size(), 2) << turn.dump();
        EXPECT_EQ(stored->assistantTurns[1].question, u"next");
    }
}

TEST(StoredAccount, AssistantTurnsReadBackAsTheirFieldsSay) {
    // Only "q": failed; a topic without "error": answered, even with no answer.
    const AssistantTurn onlyQuestion = AssistantTurn::fromJson(Json{{"q", "?"}});
    EXPECT_EQ(onlyQuestion.error, std::optional<QString>("assistant_unavailable"));
    const AssistantTurn offTopic = AssistantTurn::fromJson(Json{{"q", "?"}, {"topic", "t"}});
    EXPECT_EQ(offTopic.error, std::nullopt);
    EXPECT_TRUE(offTopic.answer.isEmpty());
    // "local" is true only as the value true; numbers in "links" read as text.
    EXPECT_FALSE(AssistantTurn::fromJson(Json{{"topic", "t"}, {"local", "true"}}).local);
    // The number 1 is not converted to true, and neither does it fail the turn as a wrong type in
    // "rated" would.
    EXPECT_FALSE(AssistantTurn::fromJson(Json{{"topic", "t"}, {"local", 1}}).local);
    EXPECT_TRUE(AssistantTurn::fromJson(Json{{"topic", "t"}, {"local", true}}).local);
    EXPECT_EQ(AssistantTurn::fromJson(Json{{"topic", "t"}, {"links", Json::array({"help", 12, 2.5})}}).links,
              (QStringList{QStringLiteral("help"), QStringLiteral("12"), QStringLiteral("2.5")}));
    // A question refused by the service keeps its question; every field
    // survives writing and reading.
    AssistantTurn refused;
    refused.question = QStringLiteral("ma clé");
    // A different code from "secret", which would blank the question on writing and make this
    // comparison fail.
    refused.error = QStringLiteral("assistant_secret");
    EXPECT_EQ(AssistantTurn::fromJson(refused.toJson()), refused);
    AssistantTurn full;
    full.question = QStringLiteral("Où ?");
    full.answer = QStringLiteral("Là.");
    full.topic = QStringLiteral("password");
    full.links = {QStringLiteral("password"), QStringLiteral("team")};
    full.rated = QStringLiteral("useful");
    full.local = true;
    EXPECT_EQ(AssistantTurn::fromJson(full.toJson()), full);
}

TEST(ConversationEntry, DisplayOrderPutsPendingLast) {
    Message pendingLate = message(0, 1, "p2");
    // Pending messages carry negative ids, so a plain sort by id would put them first instead of
    // last.
    pendingLate.id = -2;
    pendingLate.createdAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    Message pendingEarly = pendingLate;
    pendingEarly.id = -1;
    pendingEarly.text = QStringLiteral("p1");
    // 08:59 against 09:00. The earlier message has id -1 and the later one -2, so ascending ids
    // would give p2 before p1, while the expected order follows the time.
    pendingEarly.createdAt = pendingLate.createdAt.addSecs(-60);
    QList<Message> list{pendingLate, message(9, 1, "b"), pendingEarly, message(3, 1, "a")};
    // Messages 3 and 9 come first, by id, as "a" and "b"; then the pending ones, as "p1" and "p2".
    std::stable_sort(list.begin(), list.end(), messageBefore);
    QStringList texts;
    for (const Message &m : list)
        texts << m.text;
    EXPECT_EQ(texts, QStringList({"a", "b", "p1", "p2"}));
}

TEST(ConversationEntry, MalformedMessagesAreDroppedAndOtherShapesSkipped) {
    Json list = Json::parse(conversationBytes({message(1, 1, "a"), message(2, 1, "b")}).toStdString());
    // An object with nothing but an id is not a complete message: it is dropped and reported, and
    // the two before it stay.
    list.push_back(Json{{"id", 3}});
    QStringList dropped;
    const auto read = readConversationEntry(dumpJson(list), &dropped);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 2);
    EXPECT_EQ(dropped.size(), 1);
    // An object, or text that is not JSON, gives no entry at all, which a caller can tell apart
    // from a readable list with no messages.
    EXPECT_FALSE(readConversationEntry("{\"not\": \"a list\"}"));
    EXPECT_FALSE(readConversationEntry("not json"));
}

}  // namespace

// "meta" as the store holds it, every part present, reads back whole and
// writes back byte for byte.
TEST(StoredAccount, StoredMetaReadsAndWritesBackUnchanged) {
    // The file has to be exactly what the writer produces: reformatting it, or letting an editor
    // add a final newline, breaks the comparison at the end even though it still reads well.
    const QByteArray stored = fixture(QStringLiteral("meta.json"));
    const std::optional<StoredAccount> read = readMeta(parseJson(stored));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->me->displayName, QStringLiteral("Alice « Ali »"));
    EXPECT_EQ(read->conversations.at(12).title, QStringLiteral("Équipe 👍"));
    // The half second checks that milliseconds are kept when the time is read.
    EXPECT_EQ(read->conversations.at(11).members[1].leftAt, QDateTime(QDate(2026, 2, 1), QTime(8, 0, 0, 500), Qt::UTC));
    EXPECT_EQ(read->contacts.size(), 2u);
    ASSERT_EQ(read->outgoing.size(), 1);
    EXPECT_TRUE(read->outgoing[0].archived);
    EXPECT_EQ(read->incoming[0].from.username, QStringLiteral("dan"));
    EXPECT_EQ(read->blockedBy, (IdSet{10, 14}));
    EXPECT_EQ(read->mutedUntil.at(11).toUTC(), QDateTime(QDate(2026, 4, 1), QTime(9, 30), Qt::UTC));
    EXPECT_EQ(read->lockVerifier, std::optional<QString>(QStringLiteral("v1$1000$c2FsdA==$aGFzaA==")));
    EXPECT_EQ(read->privacy->defaultEphemeral(), 3600);
    EXPECT_EQ(read->assistantTurns[0].links, (QStringList{QStringLiteral("password"), QStringLiteral("team")}));
    EXPECT_EQ(read->cursor, 4242);
    EXPECT_EQ(dumpJson(read->toMeta()), stored);
}

// An entry as the store holds it reads back whole, as a tree of it reads,
// and writes back byte for byte.
TEST(ConversationEntry, StoredEntriesReadAndWriteBackUnchanged) {
    const QByteArray stored = fixture(QStringLiteral("conversation_entry.json"));
    QStringList dropped;
    const std::optional<QList<Message>> read = readConversationEntry(stored, &dropped);
    ASSERT_TRUE(read);
    // Checked because a dropped message would otherwise show only in the count and the final
    // bytes, without saying that the reader had refused it.
    EXPECT_EQ(dropped, QStringList());
    QList<Message> fromTree;
    // The tree is read message by message with Message::fromJson, which throws where the entry
    // reader would drop, so both ways must accept every element and agree on it.
    for (const Json &element : parseJson(stored))
        fromTree.append(Message::fromJson(element));
    EXPECT_EQ(*read, fromTree);
    ASSERT_EQ(read->size(), 5);
    EXPECT_EQ((*read)[0].reactions[1].userIds, QList<qint64>{1});
    EXPECT_EQ((*read)[1].attachments[0].wave, (QList<int>{0, 3, 31, 12}));
    EXPECT_EQ((*read)[1].e2ee->legacyHash, QByteArray("hash"));
    // A message whose content could not be decrypted keeps that state through the cache, together
    // with the id that `e2eeLostBy` returns.
    EXPECT_EQ((*read)[3].e2eeState, E2EEState::lost);
    EXPECT_EQ((*read)[3].e2eeLostBy(), 9);
    EXPECT_EQ(conversationEntry(*read, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)), stored);
}
