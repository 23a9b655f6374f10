/*
 * Drives the call endpoints of the loopback service as its clients would: requests go out over
 * HTTP, signals over each user's realtime channel, and the tests check the answers and the events
 * that the users' listeners collect. The fixtures turn a refusal into a short string such as "403
 * blocked", so that a test can compare it. Conversations, blocks and ring times are set straight
 * on the service's stores before a call starts. Events arrive while the event loop runs, so a test
 * waits for an expected event before it reads it, and lets the loop run for a fixed time where it
 * expects none.
 */
#include "call_routes.h"
#include "conversation_routes.h"
#include "group_call_routes.h"
#include "service_listeners.h"

#include "api/api_exception.h"

#include <algorithm>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Whether the listener heard of any call.
bool heardOfCalls(const Listener &listener) {
    // The two prefixes are both needed: "call_" matches names such as "call_incoming", but not
    // "group_call" or "group_call_incoming", which begin differently.
    return std::any_of(listener.events.begin(), listener.events.end(), [](const auto &event) {
        return event.first.startsWith(QLatin1String("call_")) || event.first.startsWith(QLatin1String("group_call"));
    });
}

class CallRoutesTest : public ListenersTest {
protected:
    // Throws ApiException when the service refuses the call, which refusalOf relies on.
    QString place(Listener &from, qint64 conversation) {
        const Json answer =
            runTask(from.client.post(QStringLiteral("/api/calls"), Json{{"conversation_id", conversation}}));
        return QString::fromStdString(answer["call"]["id"].get<std::string>());
    }
    // Status and error code of the refusal, such as "409 call_busy". A call that goes through
    // gives "placed" and stays live, so it would also affect the steps after it.
    QString refusalOf(Listener &from, qint64 conversation) {
        try {
            place(from, conversation);
        } catch (const ApiException &error) {
            return QStringLiteral("%1 %2").arg(error.status).arg(error.error);
        }
        return QStringLiteral("placed");
    }
    Json post(Listener &by, const QString &id, const char *action) {
        return runTask(by.client.post(QStringLiteral("/api/calls/%1/%2").arg(id, QLatin1String(action))));
    }
    // The user's live call as JSON, or null when there is none.
    Json current(Listener &of) { return runTask(of.client.get(QStringLiteral("/api/calls/current"))); }
    // Sent over the channel, so no answer tells whether the service passed it on; a test sees that
    // only in what the other listeners receive.
    static void signal(Listener &from, const QString &id, const char *sdp) {
        from.channel->send(
            {{"type", "call_signal"}, {"call_id", id.toStdString()}, {"signal", "offer"}, {"payload", {{"sdp", sdp}}}});
    }

    Listener &alice = listener(QStringLiteral("alice"));
    Listener &bob = listener(QStringLiteral("bob"));
    Listener &carol = listener(QStringLiteral("carol"));
};

TEST_F(CallRoutesTest, RefusesCallsBetweenUsersWhoMayNotCallEachOther) {
    auto &conversations = service.conversations();
    const qint64 direct = conversations.create(QStringLiteral("direct"), {alice.userId, bob.userId});
    // Carol leaves this conversation while alice stays a member, so alice's call gets past the
    // membership check and fails with 409 for want of anyone to call.
    const qint64 left = conversations.create(QStringLiteral("direct"), {alice.userId, carol.userId});
    conversations.leave(left, carol.userId);

    EXPECT_EQ(refusalOf(carol, direct), QStringLiteral("403 not_member"));
    EXPECT_EQ(refusalOf(alice, 999), QStringLiteral("404 not_found"));
    EXPECT_EQ(refusalOf(alice, left), QStringLiteral("409 call_unavailable"));
    // One block is enough to stop both directions. The store holds the pair (bob, alice), and
    // blockedBetween looks for it in either order, so alice's call and bob's are both refused.
    service.calls().block(bob.userId, alice.userId);
    EXPECT_EQ(refusalOf(alice, direct), QStringLiteral("403 blocked"));
    EXPECT_EQ(refusalOf(bob, direct), QStringLiteral("403 blocked"));
    // A refused attempt must leave no record behind, or alice would count as being in a call from
    // here on.
    EXPECT_TRUE(service.calls().liveCallOf(alice.userId) == nullptr);
    EXPECT_FALSE(heardOfCalls(bob));

    // A user already in a call is busy for everyone else, and may not place
    // a second call.
    const qint64 carolAndBob = conversations.create(QStringLiteral("direct"), {carol.userId, bob.userId});
    // A fresh conversation of the same two users, because a call in the one that carol left would
    // be refused as unavailable before anyone's being busy could show.
    const qint64 carolAndAlice = conversations.create(QStringLiteral("direct"), {carol.userId, alice.userId});
    // Nobody answers this call, but a ringing call is already live. Alice calling carol therefore
    // finds the other party taken ("call_busy"), while carol's own second call fails on the
    // caller's side ("call_in_progress").
    place(carol, carolAndBob);
    EXPECT_EQ(refusalOf(alice, carolAndAlice), QStringLiteral("409 call_busy"));
    EXPECT_EQ(refusalOf(carol, carolAndAlice), QStringLiteral("409 call_in_progress"));
}

TEST_F(CallRoutesTest, SignalsGoOnlyBetweenThePartiesOfALiveCall) {
    const qint64 direct = service.conversations().create(QStringLiteral("direct"), {alice.userId, bob.userId});
    const QString id = place(alice, direct);
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("call_incoming")).empty(); }));
    const Json incoming = bob.eventsOf(QStringLiteral("call_incoming")).at(0);
    EXPECT_EQ(incoming["id"], id.toStdString());
    EXPECT_EQ(incoming["caller_id"], alice.userId);
    EXPECT_EQ(incoming["callee_id"], bob.userId);
    EXPECT_EQ(current(bob)["state"], "ringing");

    // Alice is a party and still may not accept; carol is no party at all. Both attempts must
    // leave the call ringing, since bob accepts it next.
    EXPECT_THROW(post(alice, id, "accept"), ApiException) << "only the callee accepts";
    EXPECT_THROW(post(carol, id, "end"), ApiException) << "not a party";
    post(bob, id, "accept");
    ASSERT_TRUE(waitUntil([&] { return !alice.eventsOf(QStringLiteral("call_accepted")).empty(); }));
    EXPECT_EQ(current(alice)["state"], "active");

    signal(carol, id, "from carol");
    signal(alice, id, "from alice");
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("call_signal")).empty(); }));
    // Bob's reply adds another round trip before his events are counted, which gives carol's
    // signal, sent before alice's, time to show up if it were passed on.
    signal(bob, id, "from bob");
    ASSERT_TRUE(waitUntil([&] { return !alice.eventsOf(QStringLiteral("call_signal")).empty(); }));
    const auto toBob = bob.eventsOf(QStringLiteral("call_signal"));
    ASSERT_EQ(toBob.size(), 1u);
    // Compares the whole event: the "call_id" that was sent comes out as "id", and no sender is
    // named, since in a one-to-one call it can only be the other party.
    EXPECT_EQ(toBob[0], (Json{{"id", id.toStdString()}, {"signal", "offer"}, {"payload", {{"sdp", "from alice"}}}}));
    EXPECT_EQ(alice.eventsOf(QStringLiteral("call_signal")).at(0)["payload"]["sdp"], "from bob");
    EXPECT_FALSE(heardOfCalls(carol));

    // Alice ends the call, so only bob gets "call_ended"; her own answer already tells her. The
    // outcome is "completed" because the call had been answered.
    runTask(alice.client.post(QStringLiteral("/api/calls/") + id + QStringLiteral("/end"), Json{{"video", true}}));
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("call_ended")).empty(); }));
    EXPECT_EQ(bob.eventsOf(QStringLiteral("call_ended")).at(0)["outcome"], "completed");
    EXPECT_TRUE(alice.eventsOf(QStringLiteral("call_ended")).empty());
    // An ended call can still be found by its id, although it is no longer anyone's current call.
    EXPECT_TRUE(service.calls().find(id)->endedWithVideo);
    EXPECT_TRUE(current(alice).is_null());

    // There is no event to wait for here, so the loop runs for 200 ms and the count must still be
    // 1, the signal from before the end.
    signal(alice, id, "after the end");
    runEventsFor(200ms);
    EXPECT_EQ(bob.eventsOf(QStringLiteral("call_signal")).size(), 1u);
}

TEST_F(CallRoutesTest, AnUnansweredCallEndsAsMissedForBoth) {
    // Set before the call is placed, so that it rings for 100 ms instead of 50 s.
    service.calls().ringTime = 100ms;
    const qint64 direct = service.conversations().create(QStringLiteral("direct"), {alice.userId, bob.userId});
    const QString id = place(alice, direct);
    // No user ended this call, so unlike after an "end" request both parties get the event.
    ASSERT_TRUE(waitUntil([&] { return !alice.eventsOf(QStringLiteral("call_ended")).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("call_ended")).empty(); }));
    EXPECT_EQ(bob.eventsOf(QStringLiteral("call_ended")).at(0)["outcome"], "missed");
    EXPECT_THROW(post(bob, id, "accept"), ApiException);
}

// Group calls: started through POST /api/calls in a group conversation.
class GroupCallRoutesTest : public CallRoutesTest {
protected:
    // Runs after the base class has made its listeners, whose user ids it needs. Dave is left out
    // of the group on purpose and serves as the outsider.
    GroupCallRoutesTest() {
        group = service.conversations().create(QStringLiteral("group"), {alice.userId, bob.userId, carol.userId});
    }

    // Takes the body by value to add the conversation to it. The endpoint is the same as for
    // one-to-one calls; the kind of the conversation makes it a group call.
    Json start(Listener &by, Json body) {
        body["conversation_id"] = group;
        return runTask(by.client.post(QStringLiteral("/api/calls"), body));
    }
    Json groupPost(Listener &by, const QString &id, const char *action, std::optional<Json> body = std::nullopt) {
        return runTask(
            by.client.post(QStringLiteral("/api/group-calls/%1/%2").arg(id, QLatin1String(action)), body));
    }
    // Like refusalOf, but for any request; gives "done" when nothing was refused.
    static QString refusal(const std::function<void()> &request) {
        try {
            request();
        } catch (const ApiException &error) {
            return QStringLiteral("%1 %2").arg(error.status).arg(error.error);
        }
        return QStringLiteral("done");
    }
    Json callIn(Listener &by, qint64 conversation) {
        return runTask(by.client.get(QStringLiteral("/api/conversations/%1/call").arg(conversation)));
    }
    // Unlike a one-to-one signal it names its addressee, since a group call can have more than two
    // participants.
    static void groupSignal(Listener &from, const QString &id, qint64 to, const char *sdp) {
        from.channel->send({{"type", "call_signal"},
                             {"call_id", id.toStdString()},
                             {"signal", "offer"},
                             {"payload", {{"sdp", sdp}}},
                             {"to", to}});
    }

    Listener &dave = listener(QStringLiteral("dave"));
    qint64 group = 0;
};

TEST_F(GroupCallRoutesTest, MembersStartJoinAndLeaveOneCallPerConversation) {
    // Only bob is listed to ring. Alice is in the call from the start, while bob counts as a
    // participant only after he joins.
    const Json started = start(alice, {{"ring", {bob.userId}}, {"video", true}});
    const QString id = QString::fromStdString(started["group_call"]["id"].get<std::string>());
    EXPECT_EQ(started["group_call"]["participants"], Json({alice.userId}));
    EXPECT_EQ(started["group_call"]["starter_id"], alice.userId);
    EXPECT_EQ(started["group_call"]["video"], true);
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("group_call_incoming")).empty(); }));
    EXPECT_EQ(bob.eventsOf(QStringLiteral("group_call_incoming")).at(0)["caller_id"], alice.userId);
    // Carol is told that the call exists without being rung, and as a member she can look it up.
    ASSERT_TRUE(waitUntil([&] { return !carol.eventsOf(QStringLiteral("group_call")).empty(); }));
    EXPECT_TRUE(carol.eventsOf(QStringLiteral("group_call_incoming")).empty()) << "only the listed members ring";
    EXPECT_EQ(callIn(carol, group)["id"], id.toStdString());

    EXPECT_EQ(refusal([&] { start(bob, Json::object()); }), QStringLiteral("409 group_call_exists"));
    const Json joined = groupPost(bob, id, "join");
    EXPECT_EQ(joined["group_call"]["participants"], Json({alice.userId, bob.userId}));
    EXPECT_TRUE(joined.contains("ice_servers"));
    // Joining stops bob's ringing; nothing else in the test has ended it by now.
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("group_call_ring_end")).empty(); }));

    groupPost(alice, id, "invite", Json{{"user_ids", {carol.userId}}});
    ASSERT_TRUE(waitUntil([&] { return !carol.eventsOf(QStringLiteral("group_call_incoming")).empty(); }));
    groupPost(carol, id, "decline");
    ASSERT_TRUE(waitUntil([&] { return !carol.eventsOf(QStringLiteral("group_call_ring_end")).empty(); }));
    EXPECT_EQ(carol.eventsOf(QStringLiteral("group_call_ring_end")).at(0)["reason"], "declined");

    groupPost(alice, id, "leave");
    groupPost(bob, id, "leave");
    // Looks at the last update only, because carol has also received those from while the call was
    // running, and these count as not ended. The call ends once its last participant has left.
    ASSERT_TRUE(waitUntil([&] {
        const auto updates = carol.eventsOf(QStringLiteral("group_call"));
        return !updates.empty() && updates.back().value("ended", false);
    }));
    EXPECT_TRUE(callIn(carol, group).is_null());
}

TEST_F(GroupCallRoutesTest, NonMembersNeitherJoinNorSignalAndSignalsReachOnlyTheirAddressee) {
    const QString id = QString::fromStdString(start(alice, Json::object())["group_call"]["id"].get<std::string>());
    // From here on the users differ in standing: alice and bob are in the call, carol is a member
    // outside it, and dave is no member. So carol's invitation fails with "forbidden" and dave's
    // with "not_member".
    groupPost(bob, id, "join");
    EXPECT_EQ(refusal([&] { groupPost(dave, id, "join"); }), QStringLiteral("403 not_member"));
    EXPECT_EQ(refusal([&] { groupPost(dave, id, "invite", Json{{"user_ids", {dave.userId}}}); }),
              QStringLiteral("403 not_member"));
    EXPECT_EQ(refusal([&] { callIn(dave, group); }), QStringLiteral("403 not_member"));
    EXPECT_EQ(refusal([&] { groupPost(bob, QStringLiteral("nope"), "join"); }), QStringLiteral("404 not_found"));
    EXPECT_EQ(refusal([&] { groupPost(carol, id, "invite", Json{{"user_ids", {dave.userId}}}); }),
              QStringLiteral("403 forbidden"))
        << "only participants invite";
    // The request itself must succeed, as a refusal would throw here, yet dave is not rung; the
    // last line of the test checks that.
    groupPost(alice, id, "invite", Json{{"user_ids", {dave.userId}}});

    // Of the four signals only the last has both its sender and its addressee in the call, so
    // alice must end up with exactly one and carol with none.
    groupSignal(dave, id, alice.userId, "from dave");
    groupSignal(carol, id, alice.userId, "from carol, not in the call");
    groupSignal(bob, id, carol.userId, "to carol, not in the call");
    groupSignal(bob, id, alice.userId, "from bob");
    ASSERT_TRUE(waitUntil([&] { return !alice.eventsOf(QStringLiteral("call_signal")).empty(); }));
    runEventsFor(200ms);
    const auto toAlice = alice.eventsOf(QStringLiteral("call_signal"));
    ASSERT_EQ(toAlice.size(), 1u);
    // The event names its sender in "from", which a one-to-one signal lacks, and leaves out the
    // addressee.
    EXPECT_EQ(toAlice[0], (Json{{"id", id.toStdString()},
                                {"from", bob.userId},
                                {"signal", "offer"},
                                {"payload", {{"sdp", "from bob"}}}}));
    EXPECT_TRUE(carol.eventsOf(QStringLiteral("call_signal")).empty());
    EXPECT_TRUE(dave.eventsOf(QStringLiteral("group_call_incoming")).empty());
}

TEST_F(GroupCallRoutesTest, WithoutAListEveryOtherMemberRingsUntilTheRingTime) {
    // Group calls have a ring time of their own, apart from that of calls().
    service.groupCalls().ringTime = 100ms;
    start(alice, Json::object());
    for (Listener *rung : {&bob, &carol}) {
        // The end of the ringing comes after its start, so once it is here the incoming events can
        // be counted without another wait.
        ASSERT_TRUE(waitUntil([&] { return !rung->eventsOf(QStringLiteral("group_call_ring_end")).empty(); }));
        EXPECT_EQ(rung->eventsOf(QStringLiteral("group_call_incoming")).size(), 1u);
        EXPECT_EQ(rung->eventsOf(QStringLiteral("group_call_ring_end")).at(0)["reason"], "missed");
    }
    EXPECT_TRUE(alice.eventsOf(QStringLiteral("group_call_incoming")).empty());
}

} // namespace
