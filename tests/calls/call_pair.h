#pragma once

// Two signed-in devices that call each other through one loopback service,
// each with its realtime channel, its encryption service and real media
// links over GStreamer test sources.
#include "call_client.h"
#include "call_routes.h"
#include "conversation_routes.h"
#include "e2ee_fixture.h"
#include "realtime_hub.h"
#include "run_task.h"

class CallEndToEndTest : public E2EETest {
protected:
    CallEndToEndTest() {
        // Each client asks the service for its current call once connected.
        EXPECT_TRUE(waitUntil([&] { return alice.syncs > 0 && bob.syncs > 0; }));
    }

    QString call(Client &from, Client &to, bool video = false) {
        const qint64 conversation = service.conversations().create(
            QStringLiteral("direct"), {from.account.userId, to.account.userId});
        runTask(from.calls.startCall(conversation, to.account.userId, video));
        return from.calls.call->id;
    }
    // The caller places the call, the callee answers, and the link is up
    // with both hellos through. Its failures are fatal only here: a test goes
    // on from it through ASSERT_NO_FATAL_FAILURE, never into a call that is
    // not there (whose links are gone).
    void talk(bool video = false) {
        call(alice, bob, video);
        ASSERT_TRUE(bob.in(CallPhase::incoming));
        runTask(bob.calls.accept());
        ASSERT_TRUE(alice.in(CallPhase::active));
        ASSERT_TRUE(bob.in(CallPhase::active));
        ASSERT_TRUE(waitUntil([&] { return alice.calls.peerHello == true && bob.calls.peerHello == true; }, linkLimit));
    }
    // The client's realtime connection breaks, and no new one gets through
    // until the network is back.
    void loseNetwork(Client &client) {
        service.realtime().refuseConnectionsFor(std::chrono::hours(1));
        service.realtime().dropConnections(client.account.userId);
        ASSERT_TRUE(waitUntil([&] { return !client.online; }));
    }
    void restoreNetwork() { service.realtime().refuseConnectionsFor(std::chrono::milliseconds(0)); }
    QString outcomeOf(const QString &id) { return service.calls().find(id)->outcome; }

    Client alice{account(QStringLiteral("alice"))};
    Client bob{account(QStringLiteral("bob"))};
};
