#pragma once

// Two media links of this application connected in one process on loopback,
// over GStreamer test sources, and what each end was told.
#include "calls/webrtc_media.h"
#include "gst_peer_session.h"
#include "run_task.h"
#include "state/data_usage.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace media_links {

using namespace std::chrono_literals;

// Generous limits: the first offer makes a DTLS certificate, and CI machines
// are small and busy.
inline constexpr auto eventLimit = 30s;

inline const QString testCamera =
    QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1");
// A second camera that the engine lists, for switching.
inline const QString otherCamera =
    QStringLiteral("videotestsrc is-live=true pattern=snow ! video/x-raw,width=160,height=120,framerate=15/1");

inline CaptureSources testSources() {
    return {QStringLiteral("audiotestsrc is-live=true wave=sine"), testCamera};
}

// The plug-in's engine, keeping hold of each session it made so that a test
// can read the counters that the link does not expose (audio buffers).
class RecordingEngine final : public PeerEngine {
public:
    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override {
        auto session = _engine.createSession(config, std::move(events));
        sessions.push_back(session.get());
        return session;
    }
    QFuture<QList<MediaDevice>> devices() override { return _engine.devices(); }
    std::shared_ptr<CameraCapture> openCamera(const QString &deviceId) override {
        ++camerasOpened;
        return _engine.openCamera(deviceId);
    }
    std::shared_ptr<MicrophoneCapture> openMicrophone(const QString &deviceId) override {
        ++microphonesOpened;
        return _engine.openMicrophone(deviceId);
    }
    QFuture<void> stopped() override { return _engine.stopped(); }
    std::vector<PeerSession *> sessions;
    int camerasOpened = 0;
    int microphonesOpened = 0;

private:
    GstPeerEngine _engine{{MediaDevice{QStringLiteral("videoinput"), otherCamera, QStringLiteral("snow")}}};
};

// One end of a loopback call and what it was told.
struct End {
    End(PeerEngine &engine, DataUsage &usage, bool relay) : media(engine, false, relay, testSources(), &usage) {}
    WebRtcMedia media;
    std::vector<Json> control;
    int changes = 0;
    QStringList candidates;  // as handed to signalling
    bool controlOpen = false;
    std::optional<CallLink> link;
    PeerSession *session = nullptr;  // the engine's, once connected
};

// Connects `self` towards `other`: its candidates go straight to the other.
inline void connectTo(RecordingEngine &engine, End &self, End &other, const Json &iceServers) {
    WebRtcMedia::Callbacks callbacks;
    callbacks.onControl = [&self](const Json &message) { self.control.push_back(message); };
    callbacks.onControlOpen = [&self] { self.controlOpen = true; };
    callbacks.onIce = [&self, &other](const Json &candidate) {
        self.candidates.push_back(QString::fromStdString(candidate["candidate"].get<std::string>()));
        other.media.addIce(candidate);
    };
    callbacks.onLink = [&self](CallLink link) { self.link = link; };
    callbacks.onChange = [&self] { ++self.changes; };
    self.media.connect(iceServers, std::move(callbacks));
    self.session = engine.sessions.back();
}

inline void negotiate(End &offerer, End &answerer) {
    const Json offer = runTask(offerer.media.createOffer(), eventLimit);
    const Json answer = runTask(answerer.media.acceptOffer(offer), eventLimit);
    runTask(offerer.media.acceptAnswer(answer), eventLimit);
}

inline qint64 frames(End &end) { return runTask(end.media.framesReceived()); }
inline qint64 audioBuffers(const End &end) {
    // The engine answers on its own thread.
    return end.session->stats().result().audioBuffersReceived;
}

// True once the counter grows beyond what it read at first.
template <typename Read>
bool grows(Read read) {
    const qint64 before = read();
    return waitUntil([&] { return read() > before + 5; }, eventLimit);
}
inline bool framesGrow(End &end) {
    return grows([&] { return frames(end); });
}
// The size of the remote video once its frames come at that size.
inline bool remoteSizeBecomes(End &end, QSize size) {
    return waitUntil(
        [&] { return end.media.remoteRenderer() && end.media.remoteRenderer()->frame().size() == size; },
        eventLimit);
}

// True once the counter has stood still over several readings in a row
// (what is on its way when the sender stops may still arrive).
template <typename Read>
bool settles(Read read) {
    qint64 last = read();
    int unchanged = 0;
    return waitUntil(
        [&] {
            runEventsFor(300ms);
            const qint64 now = read();
            unchanged = now == last ? unchanged + 1 : 0;
            last = now;
            return unchanged >= 3;
        },
        eventLimit);
}

} // namespace media_links
