// The call as the desktop sees it: the incoming-call notification that the
// application state raises from its mounted call controller, its decline
// button, and its removal once the ringing ends here or elsewhere. Two
// applications talk through the loopback service; the notifications go to
// the test session's real notification server.
#include "call_routes.h"
#include "fake_peer_engine.h"
#include "many_clients.h"
#include "notification_server.h"
#include "test_shell.h"

#include "calls/call_service.h"
#include "l10n/l10n.h"
#include "platform/call_platform.h"
#include "platform/desktop_service.h"
#include "state/call_mount.h"

namespace {

// One application with its own desktop, the call controller mounted the way
// the application core mounts it, and the decline button wired the way the
// root view wires it.
struct Device {
    Client *client = nullptr;
    TestShell shell;
    std::unique_ptr<DesktopService> desktop;
    std::unique_ptr<CallPlatform> platform;
    std::unique_ptr<CallService> calls;
    DataUsage usage;

    AppState &state() const { return *client->state; }
    qint64 userId() const { return client->userId; }
};

class CallState : public ManyClients {
protected:
    void SetUp() override {
        ASSERT_TRUE(NotificationServer::running()) << "no notification server: run the tests through scripts/test.sh";
        ManyClients::SetUp();
        server.reset();
    }
    // The states go before the controllers they mirror.
    ~CallState() override {
        for (Client &client : clients)
            runTask(client.state->dispose());
        clients.clear();
        if (NotificationServer::running())
            server.reset();
    }

    Device &device(const QString &name) {
        Device &device = devices.emplace_back();
        device.desktop = std::make_unique<DesktopService>(clock);
        device.desktop->translate = [](const QString &language, const QString &key, const QHash<QString, QString> &) {
            return l10n::trLang(language, key);
        };
        runTask(device.desktop->init(QStringLiteral("en"), device.shell));
        device.shell.window.goAway();
        device.platform = std::make_unique<CallPlatform>(*device.desktop);
        baseOptions.desktop = device.desktop.get();
        baseOptions.callPlatform = device.platform.get();
        device.client = &signIn(name);
        device.calls = mountCalls(device.state(), CallMedia{&engine, {}, &device.usage});
        AppState &state = device.state();
        device.desktop->declineCall = [&state](const QString &callId) {
            state.detach(state.endCallFromSystem(callId), "decline: ");
        };
        return device;
    }

    // Alice calls Bob in their direct conversation, known to both; answers
    // the call's id once it rings at Bob's.
    QString ring(Device &alice, Device &bob) {
        const qint64 conversationId = service.conversations().create(
            QStringLiteral("direct"), {alice.userId(), bob.userId()});
        runTask(alice.state().sync());
        runTask(bob.state().sync());
        runTask(alice.calls->startCall(conversationId, bob.userId(), false));
        EXPECT_TRUE(waitUntil([&] { return bob.calls->phase == CallPhase::incoming; }));
        EXPECT_TRUE(bob.state().callInProgress());
        return bob.calls->call ? bob.calls->call->id : QString();
    }

    // The one notification shown so far, once it is there.
    NotificationServer::Shown shownCall() {
        EXPECT_TRUE(server.waitForShown(1));
        const auto shown = server.shown();
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? NotificationServer::Shown{} : shown.front();
    }

    bool cleared(const Device &device) {
        return waitUntil([&] { return !device.platform->notifiedCallId && server.displayedCount() == 0; });
    }

    NotificationServer server;
    FakePeerEngine engine;
    std::list<Device> devices;
};

TEST_F(CallState, AnIncomingCallRingsWithTheCallersNameUntilTheCallerCancels) {
    Device &alice = device(QStringLiteral("Alice"));
    Device &bob = device(QStringLiteral("Bob"));
    const QString id = ring(alice, bob);

    const auto shown = shownCall();
    EXPECT_EQ(shown.summary, u"Alice");
    EXPECT_EQ(bob.platform->notifiedCallId, id);
    // The caller's own phases raise nothing on its desktop.
    EXPECT_FALSE(alice.platform->notifiedCallId);

    runTask(alice.calls->hangup());
    ASSERT_TRUE(waitUntil([&] { return bob.calls->phase == CallPhase::ended; }));
    EXPECT_FALSE(bob.state().callInProgress());
    EXPECT_TRUE(cleared(bob));
}

TEST_F(CallState, DecliningFromTheNotificationEndsTheCallOnTheService) {
    Device &alice = device(QStringLiteral("Alice"));
    Device &bob = device(QStringLiteral("Bob"));
    const QString id = ring(alice, bob);

    server.pick(shownCall().serverId, QStringLiteral("call-decline:") + id);
    ASSERT_TRUE(waitUntil([&] { return alice.calls->phase == CallPhase::ended; }));
    EXPECT_EQ(alice.calls->outcome, u"declined");
    const auto *call = service.calls().find(id);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->state, u"ended");
    EXPECT_EQ(call->outcome, u"declined");
    EXPECT_NE(bob.calls->phase, CallPhase::incoming);
    EXPECT_TRUE(cleared(bob));
}

TEST_F(CallState, ACallAnsweredOnAnotherDeviceStopsRingingHere) {
    Device &alice = device(QStringLiteral("Alice"));
    Device &bob = device(QStringLiteral("Bob"));
    const QString id = ring(alice, bob);
    shownCall();

    // Bob's other device answers; this one learns it when it looks again.
    ApiClient other(service.baseUrl(), false, clock);
    other.token = service.createToken(bob.userId());
    runTask(other.post(QStringLiteral("/api/calls/%1/accept").arg(id)));
    bob.state().onCallPush();
    ASSERT_TRUE(waitUntil([&] { return bob.calls->phase == CallPhase::idle; }));
    EXPECT_FALSE(bob.calls->outcome);
    EXPECT_TRUE(cleared(bob));
}

TEST_F(CallState, ACallsTrafficIsCountedInTheDataUsage) {
    Device &alice = device(QStringLiteral("Alice"));
    Device &bob = device(QStringLiteral("Bob"));
    ring(alice, bob);
    runTask(bob.calls->accept());
    ASSERT_TRUE(waitUntil([&] { return engine.sessions.size() == 2; })) << "a link at each end";
    for (const auto &session : engine.sessions)
        session->stats = PeerStats{.bytesSent = 1'000, .bytesReceived = 2'500};

    runTask(alice.calls->hangup());
    for (Device *end : {&alice, &bob}) {
        EXPECT_TRUE(waitUntil([&] { return end->usage.received(DataKind::calls) == 2'500; }));
        EXPECT_EQ(end->usage.sent(DataKind::calls), 1'000);
    }
}

} // namespace
