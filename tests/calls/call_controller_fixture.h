#pragma once

// The call controller on virtual time: the REST side and the call signer are
// real (the loopback service, the encryption service), the media link runs
// over a fake peer engine, and the test plays the peer's part by hand.
#include "calls/call_service.h"
#include "calls/ready_gate.h"
#include "calls/webrtc_media.h"
#include "call_routes.h"
#include "conversation_routes.h"
#include "e2ee_fixture.h"
#include "fake_peer_engine.h"
#include "recording_sound_player.h"
#include "run_task.h"

inline const QString offer = QStringLiteral("offer");
inline const QString answer = QStringLiteral("answer");

class CallControllerTest : public E2EETest {
protected:
    CallControllerTest() {
        QObject::connect(&calls, &CallService::changed, [this] { ++notifications; });
    }
    ~CallControllerTest() override {
        calls.dispose();
        settle();
    }

    // Lets detached work (requests to the service, closing links) land.
    static void settle() { runEventsFor(std::chrono::milliseconds(50)); }

    qint64 requestsTo(const QString &suffix) const {
        return static_cast<qint64>(service.requestsTo(QStringLiteral("/api/calls/") + callId() + suffix).size());
    }
    QString callId() const { return calls.call ? calls.call->id : lastId; }

    // This user places a call to the peer, which now rings there.
    void placeCall(bool video = false) {
        runTask(calls.startCall(conversationId, peer.userId, video));
        lastId = calls.call->id;
    }
    // The peer calls this user; the call rings here.
    void ringHere(bool video = false) {
        Json body = {{"conversation_id", conversationId}};
        if (video)
            body["video"] = true;
        const Json placed = runTask(peer.client->post(QStringLiteral("/api/calls"), body));
        lastId = QString::fromStdString(placed["call"]["id"].get<std::string>());
        calls.onEvent(QStringLiteral("call_incoming"), service.calls().find(lastId)->toJson());
    }
    // The peer answers this user's call; this side connects and sends its offer.
    void peerAccepts() {
        runTask(peer.client->post(QStringLiteral("/api/calls/") + lastId + QStringLiteral("/accept")));
        calls.onEvent(QStringLiteral("call_accepted"), {{"id", lastId.toStdString()}});
        ASSERT_TRUE(waitUntil([&] { return !signalsSent(offer).empty(); }));
    }
    Json signedByPeer(const QString &signal, const Json &payload) {
        return runTask(E2EECallSigner(*peer.e2ee).sign(lastId, signal, payload));
    }
    void deliverSignal(const QString &signal, const Json &payload) {
        calls.onEvent(QStringLiteral("call_signal"),
                      {{"id", lastId.toStdString()}, {"signal", signal.toStdString()}, {"payload", payload}});
    }
    // The peer's signed answer to this side's offer arrives.
    void peerAnswers() {
        deliverSignal(answer, signedByPeer(answer, {{"type", "answer"}, {"sdp", "v=0 peer answer"}}));
        ASSERT_TRUE(waitUntil([&] { return link().remote.size() == 1; }));
    }
    // This user answers the ringing call and gets the peer's signed offer.
    void acceptAndTakeOffer() {
        runTask(calls.accept());
        deliverSignal(offer, signedByPeer(offer, {{"type", "offer"}, {"sdp", "v=0 peer offer"}}));
        ASSERT_TRUE(waitUntil([&] { return !signalsSent(answer).empty(); }));
    }
    FakeSessionLog &link() { return *engine.sessions.back(); }
    void linkReports(CallLink state) { link().events.onLink(state); }

    std::vector<Json> signalsSent(const QString &signal) const {
        std::vector<Json> found;
        for (const Json &frame : frames)
            if (frame["type"] == "call_signal" && frame["signal"] == signal.toStdString())
                found.push_back(frame);
        return found;
    }

    TestAccount &me = account(QStringLiteral("alice"));
    TestAccount &peer = account(QStringLiteral("bob"));
    qint64 conversationId = service.conversations().create(QStringLiteral("direct"), {me.userId, peer.userId});
    FakePeerEngine engine;
    std::vector<Json> frames;
    bool online = true;
    std::shared_ptr<QString> playing = std::make_shared<QString>();
    std::function<QCoro::Task<bool>()> mayRing = []() -> QCoro::Task<bool> { co_return true; };
    // Made at the first call sound: a test may put a real player in first.
    AudioCallSounds::PlayerFactory soundPlayers = [this] { return std::make_unique<RecordingSoundPlayer>(playing); };
    CallService calls{*me.client,
                      [this](const Json &frame) { frames.push_back(frame); },
                      [this] { return online; },
                      [this] { return me.userId; },
                      [this] { return std::make_unique<WebRtcMedia>(engine, false, false, CaptureSources{}, nullptr, clock); },
                      std::make_unique<AudioCallSounds>([this] { return soundPlayers(); }),
                      E2EECallSigner(*me.e2ee),
                      [this] { return mayRing(); },
                      clock};
    QString lastId;
    int notifications = 0;
};
