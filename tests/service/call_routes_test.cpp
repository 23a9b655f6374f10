#include "call_routes.h"
#include "conversation_routes.h"
#include "group_call_routes.h"
#include "loopback_service.h"
#include "realtime_hub.h"
#include "run_task.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/realtime.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// A signed-in user with a REST client and a realtime channel that keeps the
// call events it receives.
struct Party {
    qint64 id = 0;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<Realtime> realtime;
    std::vector<std::pair<QString, Json>> events;
    bool ready = false;

    std::vector<Json> eventsOf(const QString &type) const {
        std::vector<Json> found;
        for (const auto &[eventType, data] : events)
            if (eventType == type)
                found.push_back(data);
        return found;
    }
};

class CallRoutesTest : public ::testing::Test {
protected:
    CallRoutesTest() {
        EXPECT_TRUE(service.listen());
        for (auto *party : {&alice, &bob, &carol})
            join(*party);
        EXPECT_TRUE(waitUntil([&] { return alice.ready && bob.ready && carol.ready; }));
    }
    ~CallRoutesTest() override {
        for (auto *party : {&alice, &bob, &carol})
            party->realtime->close();
        // The service deletes a connection's socket once it has closed.
        EXPECT_TRUE(waitUntil([&] { return service.realtime().openConnections() == 0; }));
    }

    void join(Party &party) {
        party.id = service.createUser(QStringLiteral("user%1").arg(++_users));
        party.client = std::make_unique<ApiClient>(service.baseUrl());
        party.client->token = service.createToken(party.id);
        party.realtime = std::make_unique<Realtime>(
            party.client->wsUrl(), *party.client->token,
            [&party](const QString &type, const Json &data) {
                if (type.startsWith(QLatin1String("call_")) || type.startsWith(QLatin1String("group_call")))
                    party.events.emplace_back(type, data);
            },
            [&party](bool ready) { party.ready = ready; }, [] {});
        party.realtime->connect();
    }

    QString place(Party &from, qint64 conversation) {
        const Json answer = runTask(from.client->post(QStringLiteral("/api/calls"), Json{{"conversation_id", conversation}}));
        return QString::fromStdString(answer["call"]["id"].get<std::string>());
    }
    QString refusalOf(Party &from, qint64 conversation) {
        try {
            place(from, conversation);
        } catch (const ApiException &error) {
            return QStringLiteral("%1 %2").arg(error.status).arg(error.error);
        }
        return QStringLiteral("placed");
    }
    Json post(Party &by, const QString &id, const char *action) {
        return runTask(by.client->post(QStringLiteral("/api/calls/%1/%2").arg(id, QLatin1String(action))));
    }
    Json current(Party &of) { return runTask(of.client->get(QStringLiteral("/api/calls/current"))); }
    static void signal(Party &from, const QString &id, const char *sdp) {
        from.realtime->send(
            {{"type", "call_signal"}, {"call_id", id.toStdString()}, {"signal", "offer"}, {"payload", {{"sdp", sdp}}}});
    }

    LoopbackService service;
    Party alice, bob, carol;
    int _users = 0;
};

TEST_F(CallRoutesTest, RefusesCallsBetweenUsersWhoMayNotCallEachOther) {
    auto &conversations = service.conversations();
    const qint64 direct = conversations.create(QStringLiteral("direct"), {alice.id, bob.id});
    const qint64 left = conversations.create(QStringLiteral("direct"), {alice.id, carol.id});
    conversations.leave(left, carol.id);

    EXPECT_EQ(refusalOf(carol, direct), QStringLiteral("403 not_member"));
    EXPECT_EQ(refusalOf(alice, 999), QStringLiteral("404 not_found"));
    EXPECT_EQ(refusalOf(alice, left), QStringLiteral("409 call_unavailable"));
    service.calls().block(bob.id, alice.id);
    EXPECT_EQ(refusalOf(alice, direct), QStringLiteral("403 blocked"));
    EXPECT_EQ(refusalOf(bob, direct), QStringLiteral("403 blocked"));
    EXPECT_TRUE(service.calls().liveCallOf(alice.id) == nullptr);
    EXPECT_TRUE(bob.events.empty());

    // A user already in a call is busy for everyone else, and may not place
    // a second call.
    const qint64 carolAndBob = conversations.create(QStringLiteral("direct"), {carol.id, bob.id});
    const qint64 carolAndAlice = conversations.create(QStringLiteral("direct"), {carol.id, alice.id});
    place(carol, carolAndBob);
    EXPECT_EQ(refusalOf(alice, carolAndAlice), QStringLiteral("409 call_busy"));
    EXPECT_EQ(refusalOf(carol, carolAndAlice), QStringLiteral("409 call_in_progress"));
}

TEST_F(CallRoutesTest, SignalsGoOnlyBetweenThePartiesOfALiveCall) {
    const qint64 direct = service.conversations().create(QStringLiteral("direct"), {alice.id, bob.id});
    const QString id = place(alice, direct);
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("call_incoming")).empty(); }));
    const Json incoming = bob.eventsOf(QStringLiteral("call_incoming")).at(0);
    EXPECT_EQ(incoming["id"], id.toStdString());
    EXPECT_EQ(incoming["caller_id"], alice.id);
    EXPECT_EQ(incoming["callee_id"], bob.id);
    EXPECT_EQ(current(bob)["state"], "ringing");

    EXPECT_THROW(post(alice, id, "accept"), ApiException) << "only the callee accepts";
    EXPECT_THROW(post(carol, id, "end"), ApiException) << "not a party";
    post(bob, id, "accept");
    ASSERT_TRUE(waitUntil([&] { return !alice.eventsOf(QStringLiteral("call_accepted")).empty(); }));
    EXPECT_EQ(current(alice)["state"], "active");

    signal(carol, id, "from carol");
    signal(alice, id, "from alice");
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("call_signal")).empty(); }));
    signal(bob, id, "from bob");
    ASSERT_TRUE(waitUntil([&] { return !alice.eventsOf(QStringLiteral("call_signal")).empty(); }));
    const auto toBob = bob.eventsOf(QStringLiteral("call_signal"));
    ASSERT_EQ(toBob.size(), 1u);
    EXPECT_EQ(toBob[0], (Json{{"id", id.toStdString()}, {"signal", "offer"}, {"payload", {{"sdp", "from alice"}}}}));
    EXPECT_EQ(alice.eventsOf(QStringLiteral("call_signal")).at(0)["payload"]["sdp"], "from bob");
    EXPECT_TRUE(carol.events.empty());

    runTask(alice.client->post(QStringLiteral("/api/calls/") + id + QStringLiteral("/end"), Json{{"video", true}}));
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("call_ended")).empty(); }));
    EXPECT_EQ(bob.eventsOf(QStringLiteral("call_ended")).at(0)["outcome"], "completed");
    EXPECT_TRUE(alice.eventsOf(QStringLiteral("call_ended")).empty());
    EXPECT_TRUE(service.calls().find(id)->endedWithVideo);
    EXPECT_TRUE(current(alice).is_null());

    signal(alice, id, "after the end");
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(bob.eventsOf(QStringLiteral("call_signal")).size(), 1u);
}

TEST_F(CallRoutesTest, AnUnansweredCallEndsAsMissedForBoth) {
    service.calls().ringTime = 100ms;
    const qint64 direct = service.conversations().create(QStringLiteral("direct"), {alice.id, bob.id});
    const QString id = place(alice, direct);
    ASSERT_TRUE(waitUntil([&] { return !alice.eventsOf(QStringLiteral("call_ended")).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("call_ended")).empty(); }));
    EXPECT_EQ(bob.eventsOf(QStringLiteral("call_ended")).at(0)["outcome"], "missed");
    EXPECT_THROW(post(bob, id, "accept"), ApiException);
}

// Group calls: started through POST /api/calls in a group conversation.
class GroupCallRoutesTest : public CallRoutesTest {
protected:
    GroupCallRoutesTest() {
        join(dave);
        EXPECT_TRUE(waitUntil([&] { return dave.ready; }));
        group = service.conversations().create(QStringLiteral("group"), {alice.id, bob.id, carol.id});
    }
    ~GroupCallRoutesTest() override { dave.realtime->close(); }

    Json start(Party &by, Json body) {
        body["conversation_id"] = group;
        return runTask(by.client->post(QStringLiteral("/api/calls"), body));
    }
    Json groupPost(Party &by, const QString &id, const char *action, std::optional<Json> body = std::nullopt) {
        return runTask(
            by.client->post(QStringLiteral("/api/group-calls/%1/%2").arg(id, QLatin1String(action)), body));
    }
    static QString refusal(const std::function<void()> &request) {
        try {
            request();
        } catch (const ApiException &error) {
            return QStringLiteral("%1 %2").arg(error.status).arg(error.error);
        }
        return QStringLiteral("done");
    }
    Json callIn(Party &by, qint64 conversation) {
        return runTask(by.client->get(QStringLiteral("/api/conversations/%1/call").arg(conversation)));
    }
    static void groupSignal(Party &from, const QString &id, qint64 to, const char *sdp) {
        from.realtime->send({{"type", "call_signal"},
                             {"call_id", id.toStdString()},
                             {"signal", "offer"},
                             {"payload", {{"sdp", sdp}}},
                             {"to", to}});
    }

    Party dave;
    qint64 group = 0;
};

TEST_F(GroupCallRoutesTest, MembersStartJoinAndLeaveOneCallPerConversation) {
    const Json started = start(alice, {{"ring", {bob.id}}, {"video", true}});
    const QString id = QString::fromStdString(started["group_call"]["id"].get<std::string>());
    EXPECT_EQ(started["group_call"]["participants"], Json({alice.id}));
    EXPECT_EQ(started["group_call"]["starter_id"], alice.id);
    EXPECT_EQ(started["group_call"]["video"], true);
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("group_call_incoming")).empty(); }));
    EXPECT_EQ(bob.eventsOf(QStringLiteral("group_call_incoming")).at(0)["caller_id"], alice.id);
    ASSERT_TRUE(waitUntil([&] { return !carol.eventsOf(QStringLiteral("group_call")).empty(); }));
    EXPECT_TRUE(carol.eventsOf(QStringLiteral("group_call_incoming")).empty()) << "only the listed members ring";
    EXPECT_EQ(callIn(carol, group)["id"], id.toStdString());

    EXPECT_EQ(refusal([&] { start(bob, Json::object()); }), QStringLiteral("409 group_call_exists"));
    const Json joined = groupPost(bob, id, "join");
    EXPECT_EQ(joined["group_call"]["participants"], Json({alice.id, bob.id}));
    EXPECT_TRUE(joined.contains("ice_servers"));
    ASSERT_TRUE(waitUntil([&] { return !bob.eventsOf(QStringLiteral("group_call_ring_end")).empty(); }));

    groupPost(alice, id, "invite", Json{{"user_ids", {carol.id}}});
    ASSERT_TRUE(waitUntil([&] { return !carol.eventsOf(QStringLiteral("group_call_incoming")).empty(); }));
    groupPost(carol, id, "decline");
    ASSERT_TRUE(waitUntil([&] { return !carol.eventsOf(QStringLiteral("group_call_ring_end")).empty(); }));
    EXPECT_EQ(carol.eventsOf(QStringLiteral("group_call_ring_end")).at(0)["reason"], "declined");

    groupPost(alice, id, "leave");
    groupPost(bob, id, "leave");
    ASSERT_TRUE(waitUntil([&] {
        const auto updates = carol.eventsOf(QStringLiteral("group_call"));
        return !updates.empty() && updates.back().value("ended", false);
    }));
    EXPECT_TRUE(callIn(carol, group).is_null());
}

TEST_F(GroupCallRoutesTest, NonMembersNeitherJoinNorSignalAndSignalsReachOnlyTheirAddressee) {
    const QString id = QString::fromStdString(start(alice, Json::object())["group_call"]["id"].get<std::string>());
    groupPost(bob, id, "join");
    EXPECT_EQ(refusal([&] { groupPost(dave, id, "join"); }), QStringLiteral("403 not_member"));
    EXPECT_EQ(refusal([&] { groupPost(dave, id, "invite", Json{{"user_ids", {dave.id}}}); }),
              QStringLiteral("403 not_member"));
    EXPECT_EQ(refusal([&] { callIn(dave, group); }), QStringLiteral("403 not_member"));
    EXPECT_EQ(refusal([&] { groupPost(bob, QStringLiteral("nope"), "join"); }), QStringLiteral("404 not_found"));
    EXPECT_EQ(refusal([&] { groupPost(carol, id, "invite", Json{{"user_ids", {dave.id}}}); }),
              QStringLiteral("403 forbidden"))
        << "only participants invite";
    groupPost(alice, id, "invite", Json{{"user_ids", {dave.id}}});

    groupSignal(dave, id, alice.id, "from dave");
    groupSignal(carol, id, alice.id, "from carol, not in the call");
    groupSignal(bob, id, carol.id, "to carol, not in the call");
    groupSignal(bob, id, alice.id, "from bob");
    ASSERT_TRUE(waitUntil([&] { return !alice.eventsOf(QStringLiteral("call_signal")).empty(); }));
    waitUntil([] { return false; }, 200ms);
    const auto toAlice = alice.eventsOf(QStringLiteral("call_signal"));
    ASSERT_EQ(toAlice.size(), 1u);
    EXPECT_EQ(toAlice[0], (Json{{"id", id.toStdString()},
                                {"from", bob.id},
                                {"signal", "offer"},
                                {"payload", {{"sdp", "from bob"}}}}));
    EXPECT_TRUE(carol.eventsOf(QStringLiteral("call_signal")).empty());
    EXPECT_TRUE(dave.eventsOf(QStringLiteral("group_call_incoming")).empty());
}

TEST_F(GroupCallRoutesTest, WithoutAListEveryOtherMemberRingsUntilTheRingTime) {
    service.groupCalls().ringTime = 100ms;
    start(alice, Json::object());
    for (Party *rung : {&bob, &carol}) {
        ASSERT_TRUE(waitUntil([&] { return !rung->eventsOf(QStringLiteral("group_call_ring_end")).empty(); }));
        EXPECT_EQ(rung->eventsOf(QStringLiteral("group_call_incoming")).size(), 1u);
        EXPECT_EQ(rung->eventsOf(QStringLiteral("group_call_ring_end")).at(0)["reason"], "missed");
    }
    EXPECT_TRUE(alice.eventsOf(QStringLiteral("group_call_incoming")).empty());
}

} // namespace
