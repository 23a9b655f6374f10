#pragma once

#include "calls/peer_session.h"

#include <QStringList>

#include <memory>

class GstDevices;
class GstPendingStops;

// Peer sessions over GStreamer's webrtcbin: Opus audio and VP8 video under
// max-bundle, with the "control" data channel; cameras and microphones in
// pipelines of their own that any number of sessions send; remote audio on
// the process's one audio output.
class GstPeerEngine final : public PeerEngine {
public:
    GstPeerEngine();
    // With capture devices of our own besides the system's: each device's id
    // is a GStreamer source description (tests list generated sources).
    explicit GstPeerEngine(QList<MediaDevice> addedDevices);
    // Waits (for a bounded time) until the closed sessions' pipelines have stopped.
    ~GstPeerEngine() override;

    // The GStreamer elements that sessions need and this system lacks (for
    // webrtcbin's connections, libnice's from gstreamer1.0-nice); empty when
    // sessions can be made.
    static QStringList missingElements();

    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override;
    QFuture<QList<MediaDevice>> devices() override;
    std::shared_ptr<CameraCapture> openCamera(const QString &deviceId) override;
    std::shared_ptr<MicrophoneCapture> openMicrophone(const QString &deviceId) override;
    // Waits on a thread of its own, for the open sessions too (they close
    // and stop in that time, or are given up with the closed ones).
    QFuture<void> stopped() override;

private:
    std::shared_ptr<const GstDevices> _devices;
    std::shared_ptr<GstPendingStops> _stops;
};
