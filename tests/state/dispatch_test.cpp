/*
 * Feeds realtime events to a signed-in state and checks what it stores and whether it notifies. A
 * parameterised suite runs a table of rows: sign in, seed through a scripted sync, deliver one
 * event built from the row, then compare the notification and run the row's own check. The second
 * suite covers what a single row cannot express, such as marks that run out with the clock, a
 * block status callback and signals emitted over several messages.
 */
#include "signed_in_fixture.h"
#include "records.h"

#include "storage/preferences.h"

#include <functional>

namespace {

// One realtime event applied to a signed-in state that knows conversation 11
// (with member `peer`), message 1 in it, and the contact `peer`.
struct DispatchCase {
    const char *name;
    const char *type;
    // A function rather than a ready document, because the user's id is known only after sign-in
    // and the peer's id is derived from it.
    std::function<Json(qint64 me, qint64 peer)> data;
    // Compared with `notified > 0`, so a row says whether the event notifies, not how many times.
    bool notifies;
    // Runs after the event was delivered. A row that has nothing to inspect gives an empty lambda,
    // not an empty function, since the test calls it without a test for null.
    std::function<void(const AppState &state, qint64 me, qint64 peer)> check;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name when it
// fails, instead of the raw bytes of the struct.
void PrintTo(const DispatchCase &c, std::ostream *out) { *out << c.name; }

// SignedInTest already brings the test base class, so the parameter comes from WithParamInterface;
// TestWithParam would bring a second one.
class Dispatch : public SignedInTest, public testing::WithParamInterface<DispatchCase> {
protected:
    // Must follow signIn(), because both the peer's id and the documents below are built from
    // userId.
    void seed() {
        peer = userId + 1;
        Json first = page(50);
        first["conversations"] = Json::array({conversationJson(11, userId, peer)});
        first["messages"] = Json::array({messageJson(1, 11, "un")});
        first["contacts"] = Json::array({Json{{"id", peer}, {"username", "bob"}, {"display_name", "Bob"},
                                              {"status", "là"}, {"is_contact", true}}});
        // Request 5 and the archived id 11 are there for rows that expect them to go: accepting
        // the peer or cancelling request 5 empties the incoming list, and removing conversation 11
        // also empties the archived ids.
        first["contact_requests"] = Json{{"incoming", Json::array({requestJson(5, peer)})}};
        first["archived_ids"] = Json::array({11});
        script({first, page(50), page(50), page(50)});
        runTask(state->sync());
        // Drops whatever the sign-in and the sync counted; otherwise rows that expect no
        // notification would fail before their event has any effect.
        notified = 0;
    }

    // The recipient is the signed-in user, which makes this an incoming request.
    Json requestJson(qint64 id, qint64 from) const {
        return Json{{"id", id},
                    {"from", Json{{"id", from}, {"username", "u"}}},
                    {"to", Json{{"id", userId}, {"username", "alice"}}}};
    }

    // Stays 0 until seed() sets it to userId + 1.
    qint64 peer = 0;
};

TEST_P(Dispatch, AppliesTheRow) {
    const DispatchCase &c = GetParam();
    signIn();
    seed();
    // The payload is built here, after seed(), so that the row receives the real ids.
    deliver(QString::fromLatin1(c.type), c.data(userId, peer));
    EXPECT_EQ(notified > 0, c.notifies);
    c.check(*state, userId, peer);
}

// A text message in the seeded conversation 11. With id 2 it stands beside the seeded message 1,
// hence the two messages that the first row expects.
Json messageFrom(qint64 sender, qint64 id, const char *text) {
    return Json{{"id", id},     {"conversation_id", 11}, {"sender_id", sender}, {"kind", "text"},
                {"text", text}, {"created_at", "2026-03-01T08:00:00.000Z"}, {"seq", id}};
}

// Each row gets a fresh fixture, so its place in the table does not matter and it may destroy what
// was seeded. Notifying does not imply a change: cancelling an unknown request leaves the list as
// it was and still notifies, whereas an event that stops on malformed data does not.
const DispatchCase cases[] = {
    {"a new message is merged", "message", [](qint64, qint64 p) { return messageFrom(p, 2, "deux"); }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.messages(11).size(), 2); }},
    {"a conversation is stored", "conversation", [](qint64 me, qint64 p) { return conversationJson(12, me, p); },
     true, [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.conversations().count(12), 1u); }},
    {"a receipt replaces both ids, an absent one clears", "receipt",
     [](qint64, qint64 p) { return Json{{"conversation_id", 11}, {"user_id", p}, {"last_read_message_id", 1}}; },
     true,
     [](const AppState &s, qint64, qint64 p) {
         const auto member = s.conversations().at(11).member(p);
         // ASSERT leaves only this lambda, which is enough to skip the dereferences below when the
         // member is not found.
         ASSERT_TRUE(member);
         EXPECT_EQ(member->lastReadMessageId, std::optional<qint64>(1));
         // The event carries no delivered id, and that absence is stored as none: a receipt states
         // both ids, it is not merged field by field.
         EXPECT_EQ(member->lastDeliveredMessageId, std::nullopt);
     }},
    {"presence of a contact going offline keeps when it was seen", "presence",
     [](qint64, qint64 p) { return Json{{"user_id", p}, {"online", false}, {"last_seen_at", "2026-03-10T11:00:00Z"}}; },
     true,
     [](const AppState &s, qint64, qint64 p) {
         // The field has three states, so the expected value is an explicit false and not merely
         // something that is not true.
         EXPECT_EQ(s.contacts().at(p).online, std::optional<bool>(false));
         EXPECT_TRUE(s.contacts().at(p).lastSeenAt);
     }},
    {"presence of a stranger changes nothing yet notifies", "presence",
     [](qint64, qint64) { return Json{{"user_id", 999}, {"online", true}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.contacts().count(999), 0u); }},
    {"a removed contact goes", "contact",
     [](qint64, qint64 p) { return Json{{"user", Json{{"id", p}}}, {"status", "removed"}}; }, true,
     [](const AppState &s, qint64, qint64 p) { EXPECT_EQ(s.contacts().count(p), 0u); }},
    {"an accepted contact is stored and its requests go", "contact",
     [](qint64, qint64 p) { return Json{{"user", Json{{"id", p}, {"username", "bob2"}}}, {"accepted", true}}; }, true,
     [](const AppState &s, qint64, qint64 p) {
         EXPECT_EQ(s.contacts().at(p).username, QStringLiteral("bob2"));
         // The seeded request 5 came from this peer; accepting the contact settles it although the
         // event does not name the request.
         EXPECT_TRUE(s.incoming().isEmpty());
     }},
    {"a contact whose user is not an object stops the event", "contact",
     [](qint64, qint64) { return Json{{"user", 5}}; }, false, [](const AppState &, qint64, qint64) {}},
    {"a request lands in front of incoming", "contact_request",
     [](qint64 me, qint64) {
         // The sender is me + 5, not the peer (me + 1), so the new request does not come from the
         // sender of request 5.
         return Json{{"id", 6}, {"from", Json{{"id", me + 5}, {"username", "x"}}}, {"to", Json{{"id", me}}}};
     },
     true,
     [](const AppState &s, qint64, qint64) {
         // The size is asserted first because element 0 is read next. The expected order is 6,
         // then the seeded 5.
         ASSERT_EQ(s.incoming().size(), 2);
         EXPECT_EQ(s.incoming()[0].id, 6);
     }},
    {"a cancelled request goes", "contact_request", [](qint64, qint64) { return Json{{"status", "cancelled"}, {"id", 5}}; },
     true, [](const AppState &s, qint64, qint64) { EXPECT_TRUE(s.incoming().isEmpty()); }},
    {"a cancelled unknown request changes nothing", "contact_request",
     [](qint64, qint64) { return Json{{"status", "cancelled"}, {"id", 77}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.incoming().size(), 1); }},
    {"blocks replace both sets", "blocks",
     [](qint64, qint64) { return Json{{"user_ids", {3}}, {"blocked_by_user_ids", {4}}}; }, true,
     [](const AppState &s, qint64, qint64) {
         // The sets are compared whole, so an id left over from before the event would fail as
         // well.
         EXPECT_EQ(s.blocked(), IdSet{3});
         EXPECT_EQ(s.blockedBy(), IdSet{4});
     }},
    {"data that is not an object reads as empty", "blocks", [](qint64, qint64) { return Json::array({1}); }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_TRUE(s.blocked().empty()); }},
    {"mutes skip what does not read", "mutes",
     [](qint64, qint64) { return Json{{"11", "2030-01-01T00:00:00Z"}, {"x", "2030-01-01T00:00:00Z"}, {"12", 5}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.mutedUntil().size(), 1u); }},
    {"locks", "locks", [](qint64, qint64) { return Json{{"conversation_ids", {11}}, {"verifier", "v"}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.lockedIds(), IdSet{11}); }},
    {"archives", "archives", [](qint64, qint64) { return Json{{"conversation_ids", {12}}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.archivedIds(), IdSet{12}); }},
    {"privacy", "privacy", [](qint64, qint64) { return Json{{"typing", false}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_FALSE(s.privacy()->typing()); }},
    {"favorites", "favorites", [](qint64, qint64) { return Json{{"conversation_ids", {11}}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.favoriteIds(), IdSet{11}); }},
    {"stars", "stars", [](qint64, qint64) { return Json{{"message_ids", {1}}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.starredIds(), IdSet{1}); }},
    {"kept", "kept", [](qint64, qint64) { return Json{{"conversation_ids", {11}}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.keptIds(), IdSet{11}); }},
    {"an id list with a non-number stops the event", "kept",
     [](qint64, qint64) { return Json{{"conversation_ids", {"x"}}}; }, false,
     [](const AppState &s, qint64, qint64) { EXPECT_TRUE(s.keptIds().empty()); }},
    {"files purged", "files_purged", [](qint64, qint64) { return Json{{"ids", {8}}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.purgedFileIds(), IdSet{8}); }},
    {"hidden messages leave", "hidden", [](qint64, qint64) { return Json{{"message_ids", {1}}}; }, true,
     [](const AppState &s, qint64, qint64) { EXPECT_TRUE(s.messages(11).isEmpty()); }},
    {"removed conversations are forgotten", "conversations_removed",
     [](qint64, qint64) { return Json{{"conversation_ids", {11}}}; }, true,
     [](const AppState &s, qint64, qint64) {
         // Forgetting conversation 11 has to reach the sets that refer to it: seed() archived it,
         // and the id must go from there too.
         EXPECT_EQ(s.conversations().count(11), 0u);
         EXPECT_TRUE(s.archivedIds().empty());
     }},
    {"a user event updates the contact's shown fields only", "user",
     [](qint64, qint64 p) { return Json{{"id", p}, {"username", "autre"}, {"display_name", "Robert"}}; }, true,
     [](const AppState &s, qint64, qint64 p) {
         EXPECT_EQ(s.contacts().at(p).displayName, QStringLiteral("Robert"));
         // The event says "autre", yet the username stays "bob": of the two names it carries, only
         // the display name is taken over. The next check shows that the contact flag, which the
         // event does not mention, is not reset either.
         EXPECT_EQ(s.contacts().at(p).username, QStringLiteral("bob"));
         EXPECT_TRUE(s.contacts().at(p).isContact);
     }},
    {"assistant", "assistant", [](qint64, qint64) { return Json{{"available", true}, {"online", true}}; }, true,
     [](const AppState &s, qint64, qint64) {
         // One event feeds two places: `online` is read from the state, `available` from the
         // user's own account.
         EXPECT_TRUE(s.assistantOnline());
         EXPECT_TRUE(s.me()->assistantAvailable());
     }},
    {"a reaction only notifies the desktop", "reaction", [](qint64, qint64) { return Json{{"emoji", "x"}}; }, false,
     [](const AppState &, qint64, qint64) {}},
    {"call signalling goes to the call engine", "call_offer", [](qint64, qint64) { return Json::object(); }, false,
     [](const AppState &, qint64, qint64) {}},
    {"keys that are not a list do nothing", "keys", [](qint64, qint64) { return Json::object(); }, false,
     [](const AppState &, qint64, qint64) {}},
    {"a peer id that is not an integer does nothing", "e2ee_peer",
     [](qint64, qint64) { return Json{{"user_id", "x"}}; }, false, [](const AppState &, qint64, qint64) {}},
    {"an unknown type is ignored", "nouveau", [](qint64, qint64) { return Json{{"x", 1}}; }, false,
     [](const AppState &s, qint64, qint64) { EXPECT_EQ(s.conversations().size(), 1u); }},
};

// Without a name generator the tests are numbered by position, the first being
// Rows/Dispatch.AppliesTheRow/0. Inserting a row therefore renumbers the ones after it; the
// printed name tells which row failed.
INSTANTIATE_TEST_SUITE_P(Rows, Dispatch, testing::ValuesIn(cases));

// Starts without the seeded sync: its tests deliver the conversation they need as an event.
class Marks : public SignedInTest {};

TEST_F(Marks, TypingLastsSixSecondsAndAMessageClearsBothMarks) {
    signIn();
    const qint64 peer = userId + 1;
    deliver(QStringLiteral("conversation"), conversationJson(11, userId, peer));
    deliver(QStringLiteral("typing"), Json{{"conversation_id", 11}, {"user_id", peer}});
    EXPECT_EQ(state->typingIn(11), QList<qint64>{peer});
    // At exactly 6 s the mark still stands; the time has to be exceeded, not just reached.
    clock.advance(std::chrono::seconds(6));
    EXPECT_EQ(state->typingIn(11), QList<qint64>{peer}) << "not yet past";
    // Reset so that the count below covers the expiry alone: passing from 6 s to 8 s must notify
    // once by itself, with no event arriving.
    notified = 0;
    clock.advance(std::chrono::seconds(2));
    EXPECT_TRUE(state->typingIn(11).isEmpty());
    EXPECT_EQ(notified, 1);

    // The activity field puts the same peer among those recording; the message delivered next
    // comes from that peer and has to clear this mark along with the typing one.
    deliver(QStringLiteral("typing"), Json{{"conversation_id", 11}, {"user_id", peer}, {"activity", "recording"}});
    EXPECT_EQ(state->recordingIn(11), QSet<qint64>{peer});
    Json message{{"id", 40}, {"conversation_id", 11}, {"sender_id", peer}, {"kind", "text"}, {"text", "x"},
                 {"created_at", "2026-03-01T08:00:00.000Z"}, {"seq", 40}};
    deliver(QStringLiteral("message"), message);
    EXPECT_TRUE(state->typingIn(11).isEmpty());
    EXPECT_TRUE(state->recordingIn(11).isEmpty());

    // Ids that are not integers stop the event.
    notified = 0;
    // "11" is a string here. It is not converted to the number, although conversation 11 exists.
    deliver(QStringLiteral("typing"), Json{{"conversation_id", "11"}, {"user_id", peer}});
    EXPECT_EQ(notified, 0);
}

TEST_F(Marks, BlockStatusNamesAnUnknownUserWithAQuestionMark) {
    signIn();
    std::optional<std::pair<QString, bool>> shown;
    state->onBlockStatus = [&shown](const QString &name, bool blocked) { shown = {name, blocked}; };
    // Nothing delivered in this test names user 4242, so there is no display name to show.
    deliver(QStringLiteral("block_status"), Json{{"user_id", 4242}, {"blocked", true}});
    // The callback may come after deliver() has returned, hence the wait; the assertion also
    // guards the dereferences below.
    ASSERT_TRUE(waitUntil([&shown] { return shown.has_value(); }));
    EXPECT_EQ(shown->first, QStringLiteral("?"));
    EXPECT_TRUE(shown->second);
}

TEST_F(Marks, OnlyForeignMessagesNotifyAndAskForDelivery) {
    signIn();
    deliver(QStringLiteral("conversation"), conversationJson(11, userId, userId + 1));
    QList<qint64> incoming;
    QList<qint64> delivered;
    QObject scope;  // the connections end with this test's locals
    QObject::connect(state.get(), &AppState::incomingMessage, &scope,
                     [&incoming](const Message &m) { incoming.append(m.id); });
    // The id handed over is that of the conversation, not of the message, which is why the
    // expected list holds 11 twice.
    QObject::connect(state.get(), &AppState::deliveredDue, &scope, [&delivered](qint64 id) { delivered.append(id); });
    auto event = [this](qint64 id, qint64 sender, const char *kind) {
        deliver(QStringLiteral("message"),
                        Json{{"id", id}, {"conversation_id", 11}, {"sender_id", sender}, {"kind", kind}, {"text", "x"},
                             {"created_at", "2026-03-01T08:00:00.000Z"}, {"seq", id}});
    };
    // Of the four events, the first gives an incoming message and a delivery, the repeat only a
    // delivery, and the user's own message and the system message neither.
    event(1, userId + 1, "text");
    event(1, userId + 1, "text");  // again: merged, not notified, delivery still re-armed
    event(2, userId, "text");      // mine
    event(3, userId + 1, "system");
    EXPECT_EQ(incoming, QList<qint64>{1});
    EXPECT_EQ(delivered, (QList<qint64>{11, 11}));
}

}  // namespace
