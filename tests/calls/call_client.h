#pragma once

// A signed-in test device whose call controller runs real media links over
// GStreamer test sources, wired to its own realtime channel.
#include "api/detached.h"
#include "api/realtime.h"
#include "calls/call_logging.h"
#include "calls/call_service.h"
#include "calls/webrtc_media.h"
#include "e2ee_fixture.h"
#include "gst_peer_session.h"
#include "recording_sound_player.h"
#include "run_task.h"

#include <chrono>
#include <memory>
#include <vector>

// Generous: the first offer makes a DTLS certificate, and CI machines are small.
inline constexpr auto linkLimit = std::chrono::seconds(30);

// The plug-in's engine, keeping hold of the sessions it made so that a test
// can read their counters while the call runs.
class RecordingEngine final : public PeerEngine {
public:
    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override {
        auto session = _engine.createSession(config, std::move(events));
        latest = session.get();
        sessions.push_back(latest);
        return session;
    }
    QFuture<QList<MediaDevice>> devices() override { return _engine.devices(); }
    std::shared_ptr<CameraCapture> openCamera(const QString &deviceId) override { return _engine.openCamera(deviceId); }
    std::shared_ptr<MicrophoneCapture> openMicrophone(const QString &deviceId) override {
        return _engine.openMicrophone(deviceId);
    }
    PeerSession *latest = nullptr;
    // Every session made, oldest first; each lives as long as its link.
    std::vector<PeerSession *> sessions;

private:
    GstPeerEngine _engine;
};

// One signed-in device: the call controller wired to its own realtime
// channel the way the application core wires it.
class Client {
public:
    explicit Client(TestAccount &account)
        : account(account),
          calls(*account.client,
                [this](const Json &frame) {
                    if (realtime)
                        realtime->send(frame);
                },
                [this] { return online; }, [&account] { return account.userId; },
                [this] {
                    return std::make_unique<WebRtcMedia>(
                        engine, false, relay,
                        // Ten pictures a second: a picture that flows or stops shows as well as at thirty.
                        CaptureSources{QStringLiteral("audiotestsrc is-live=true wave=sine"),
                                       QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=10/1")});
                },
                RecordingSoundPlayer::sounds(playing), E2EECallSigner(*account.e2ee),
                []() -> QCoro::Task<bool> { co_return true; }) {
        realtime = std::make_unique<Realtime>(
            account.client->wsUrl(), *account.client->token,
            [this](const QString &type, const Json &data) {
                if (type.startsWith(QLatin1String("call_")) || type.startsWith(QLatin1String("group_call")))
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
        runEventsFor(std::chrono::milliseconds(200));  // the links close off the event loop's way
    }

    bool in(CallPhase phase) { return waitUntil([&] { return calls.phase == phase; }, linkLimit); }
    qint64 audioReceived() const { return engine.latest->stats().result().audioBuffersReceived; }
    bool hears() const {
        const qint64 before = audioReceived();
        return waitUntil([&] { return audioReceived() > before + 5; }, linkLimit);
    }
    qint64 framesReceived() const { return engine.latest->stats().result().videoFramesReceived; }
    bool sees() const {
        const qint64 before = framesReceived();
        return waitUntil([&] { return framesReceived() > before + 5; }, linkLimit);
    }

    TestAccount &account;
    RecordingEngine engine;
    std::shared_ptr<QString> playing = std::make_shared<QString>();
    bool online = false;
    // Links through a relay only (set before the call).
    bool relay = false;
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
