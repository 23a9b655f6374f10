// Two clients call each other through the loopback service: each with its
// realtime channel, its encryption service and real media links over
// GStreamer test sources.
#include "api/detached.h"
#include "api/realtime.h"
#include "calls/call_logging.h"
#include "calls/call_service.h"
#include "calls/webrtc_media.h"
#include "call_routes.h"
#include "conversation_routes.h"
#include "e2ee_fixture.h"
#include "gst_peer_session.h"
#include "realtime_hub.h"
#include "recording_sound_player.h"
#include "run_task.h"

using namespace std::chrono_literals;

namespace {

// Generous: the first offer makes a DTLS certificate, and CI machines are small.
constexpr auto linkLimit = 30s;

// The plug-in's engine, keeping hold of the sessions it made so that a test
// can read their counters while the call runs.
class RecordingEngine final : public PeerEngine {
public:
    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override {
        auto session = _engine.createSession(config, std::move(events));
        latest = session.get();
        return session;
    }
    PeerSession *latest = nullptr;

private:
    GstPeerEngine _engine;
};

// One signed-in device: the call controller wired to its own realtime
// channel the way the application core wires it.
class Client {
public:
    Client(TestAccount &account)
        : account(account),
          calls(*account.client,
                [this](const Json &frame) {
                    if (realtime)
                        realtime->send(frame);
                },
                [this] { return online; }, [&account] { return account.userId; },
                [this] {
                    return std::make_unique<WebRtcMedia>(
                        engine, false, false,
                        CaptureSources{QStringLiteral("audiotestsrc is-live=true wave=sine"),
                                       QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240")});
                },
                RecordingSoundPlayer::sounds(playing), E2EECallSigner(*account.e2ee),
                []() -> QCoro::Task<bool> { co_return true; }) {
        realtime = std::make_unique<Realtime>(
            account.client->wsUrl(), *account.client->token,
            [this](const QString &type, const Json &data) {
                if (type.startsWith(QLatin1String("call_")))
                    calls.onEvent(type, data.is_object() ? data : Json::object());
                else if (type == QLatin1String("ready"))
                    runDetached(resync(), lcCalls(), "call: sync: ");
            },
            [this](bool ready) { online = ready; }, [] {});
        realtime->connect();
    }
    ~Client() {
        calls.dispose();
        realtime->close();
        waitUntil([] { return false; }, 200ms);  // the links close off the event loop's way
    }

    bool in(CallPhase phase) { return waitUntil([&] { return calls.phase == phase; }, linkLimit); }
    qint64 audioReceived() const { return engine.latest->stats().result().audioBuffersReceived; }
    bool hears() const {
        const qint64 before = audioReceived();
        return waitUntil([&] { return audioReceived() > before + 5; }, linkLimit);
    }

    TestAccount &account;
    RecordingEngine engine;
    std::shared_ptr<QString> playing = std::make_shared<QString>();
    bool online = false;
    CallService calls;
    std::unique_ptr<Realtime> realtime;
    // Re-synchronisations with the service that ended.
    int syncs = 0;

private:
    QCoro::Task<> resync() {
        co_await calls.onRealtimeReady();
        ++syncs;
    }
};

class CallEndToEndTest : public E2EETest {
protected:
    CallEndToEndTest() {
        // Each client asks the service for its current call once connected.
        EXPECT_TRUE(waitUntil([&] { return alice.syncs > 0 && bob.syncs > 0; }));
    }

    QString call(Client &from, Client &to) {
        const qint64 conversation = service.conversations().create(
            QStringLiteral("direct"), {from.account.userId, to.account.userId});
        runTask(from.calls.startCall(conversation, to.account.userId, false));
        return from.calls.call->id;
    }
    // The client's realtime connection breaks, and no new one gets through
    // until the network is back.
    void loseNetwork(Client &client) {
        service.realtime().refuseConnectionsFor(1h);
        service.realtime().dropConnections(client.account.userId);
        ASSERT_TRUE(waitUntil([&] { return !client.online; }));
    }
    void restoreNetwork() { service.realtime().refuseConnectionsFor(0ms); }
    QString outcomeOf(const QString &id) { return service.calls().find(id)->outcome; }

    Client alice{account(QStringLiteral("alice"))};
    Client bob{account(QStringLiteral("bob"))};
};

TEST_F(CallEndToEndTest, PlaceRingAnswerTalkAndHangUp) {
    const QString id = call(alice, bob);
    EXPECT_EQ(alice.calls.phase, CallPhase::outgoing);
    EXPECT_EQ(*alice.playing, QStringLiteral("sounds/ringback.wav"));
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    EXPECT_EQ(bob.calls.call->id, id);
    EXPECT_EQ(bob.calls.call->peerId, alice.account.userId);
    EXPECT_EQ(*bob.playing, QStringLiteral("sounds/ringtone.wav"));

    runTask(bob.calls.accept());
    ASSERT_TRUE(alice.in(CallPhase::active));
    ASSERT_TRUE(bob.in(CallPhase::active));
    EXPECT_TRUE(alice.playing->isEmpty());
    EXPECT_TRUE(bob.playing->isEmpty());
    EXPECT_TRUE(alice.hears());
    EXPECT_TRUE(bob.hears());

    runTask(alice.calls.hangup());
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("completed"));
    ASSERT_TRUE(bob.in(CallPhase::ended));
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("completed"));
    EXPECT_EQ(outcomeOf(id), QStringLiteral("completed"));
    EXPECT_TRUE(alice.in(CallPhase::idle));
}

TEST_F(CallEndToEndTest, TheCalleeDeclines) {
    const QString id = call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    runTask(bob.calls.hangup());
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("declined"));
    ASSERT_TRUE(alice.in(CallPhase::ended));
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("declined"));
    EXPECT_EQ(outcomeOf(id), QStringLiteral("declined"));
}

TEST_F(CallEndToEndTest, ACalleeInAnotherCallIsBusy) {
    auto &carolAccount = account(QStringLiteral("carol"));
    Client carol{carolAccount};
    ASSERT_TRUE(waitUntil([&] { return carol.syncs > 0; }));
    call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));

    const qint64 conversation = service.conversations().create(QStringLiteral("direct"), {carolAccount.userId, bob.account.userId});
    EXPECT_EQ(apiErrorOf([&] { runTask(carol.calls.startCall(conversation, bob.account.userId, false)); }),
              QStringLiteral("call_busy"));
    EXPECT_EQ(carol.calls.phase, CallPhase::idle);
    EXPECT_EQ(bob.calls.call->peerId, alice.account.userId);
}

TEST_F(CallEndToEndTest, NobodyAnswersWithinTheRingTime) {
    service.calls().ringTime = 500ms;
    call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    ASSERT_TRUE(alice.in(CallPhase::ended));
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("missed"));
    ASSERT_TRUE(bob.in(CallPhase::ended));
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("missed"));
}

TEST_F(CallEndToEndTest, TheCallerCancels) {
    const QString id = call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    runTask(alice.calls.hangup());
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("cancelled"));
    ASSERT_TRUE(bob.in(CallPhase::ended));
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("missed"));
    EXPECT_TRUE(bob.playing->isEmpty());
}

TEST_F(CallEndToEndTest, ACallThatEndedWhileTheCalleeWasOfflineStopsRingingOnReconnection) {
    call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    loseNetwork(bob);
    runTask(alice.calls.hangup());  // bob does not hear of it
    EXPECT_EQ(bob.calls.phase, CallPhase::incoming);

    restoreNetwork();
    ASSERT_TRUE(waitUntil([&] { return bob.online; }, 15s));
    ASSERT_TRUE(bob.in(CallPhase::ended));
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("failed"));
}

TEST_F(CallEndToEndTest, AnsweringFromTheNotificationOfACallNotSeenYet) {
    // Bob's channel is down while alice calls: only the notification (a push)
    // told him of the call.
    loseNetwork(bob);
    const QString id = call(alice, bob);
    EXPECT_EQ(bob.calls.phase, CallPhase::idle);

    // Answering waits for the channel to come back.
    bob.calls.answerFromNotification(id);
    ASSERT_TRUE(bob.in(CallPhase::connecting));
    EXPECT_EQ(bob.calls.call->id, id);
    restoreNetwork();
    ASSERT_TRUE(alice.in(CallPhase::active));
    ASSERT_TRUE(bob.in(CallPhase::active));
    EXPECT_TRUE(bob.hears());
    runTask(bob.calls.hangup());
    ASSERT_TRUE(alice.in(CallPhase::ended));
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("completed"));
}

} // namespace
