// Four clients in one group call through the loopback service, each with
// real media links to every other one over GStreamer test sources.
#include "call_client.h"
#include "calls/group_peer.h"
#include "conversation_routes.h"
#include "group_call_routes.h"

using namespace std::chrono_literals;

namespace group_call_e2e_test {

class GroupCallEndToEndTest : public E2EETest {
protected:
    GroupCallEndToEndTest() {
        EXPECT_TRUE(waitUntil([&] { return alice.syncs > 0 && bob.syncs > 0 && carol.syncs > 0 && dave.syncs > 0; }));
    }

    // Whether each of the client's links receives sound. Before any link
    // closed, the sessions that its engine made are exactly its links.
    static bool hearsEveryone(Client &client) {
        const auto &sessions = client.engine.sessions;
        if (sessions.size() != client.calls.peers().size())
            return false;
        const auto received = [&](std::size_t index) {
            return sessions.at(index)->stats().result().audioBuffersReceived;
        };
        std::vector<qint64> before;
        for (std::size_t index = 0; index < sessions.size(); ++index)
            before.push_back(received(index));
        return waitUntil(
            [&] {
                for (std::size_t index = 0; index < sessions.size(); ++index)
                    if (received(index) <= before[index] + 5)
                        return false;
                return true;
            },
            linkLimit);
    }

    Client alice{account(QStringLiteral("alice"))};
    Client bob{account(QStringLiteral("bob"))};
    Client carol{account(QStringLiteral("carol"))};
    Client dave{account(QStringLiteral("dave"))};
    qint64 conversation = service.conversations().create(
        QStringLiteral("group"),
        {alice.account.userId, bob.account.userId, carol.account.userId, dave.account.userId});
};

TEST_F(GroupCallEndToEndTest, FourJoinTalkToEachOtherAndOneLeaves) {
    runTask(alice.calls.startGroupCall(conversation, QList<qint64>{bob.account.userId, carol.account.userId}, false));
    const QString id = alice.calls.call->id;
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    ASSERT_TRUE(carol.in(CallPhase::incoming));
    EXPECT_EQ(dave.calls.phase, CallPhase::idle) << "not rung";
    ASSERT_TRUE(waitUntil([&] { return dave.calls.groupCalls.contains(conversation); }));

    runTask(bob.calls.accept());
    runTask(carol.calls.accept());
    for (Client *client : {&alice, &bob, &carol})
        ASSERT_TRUE(client->in(CallPhase::active));

    // Dave joins late from the banner.
    runTask(dave.calls.joinGroupCall(conversation, id));
    ASSERT_TRUE(dave.in(CallPhase::active));
    for (Client *client : {&alice, &bob, &carol, &dave}) {
        SCOPED_TRACE(client->account.userId);
        ASSERT_TRUE(waitUntil([&] { return client->calls.peers().size() == 3; }, linkLimit));
        EXPECT_TRUE(hearsEveryone(*client));
    }

    // Carol leaves: the others drop her link and keep talking.
    runTask(carol.calls.hangup());
    for (Client *client : {&alice, &bob, &dave}) {
        SCOPED_TRACE(client->account.userId);
        ASSERT_TRUE(waitUntil([&] { return client->calls.peers().size() == 2; }, linkLimit));
        EXPECT_FALSE(client->calls.peers().contains(carol.account.userId));
        EXPECT_EQ(client->calls.phase, CallPhase::active);
    }
    EXPECT_EQ(service.groupCalls().find(id)->participants,
              (QList<qint64>{alice.account.userId, bob.account.userId, dave.account.userId}));
}

} // namespace group_call_e2e_test
