#pragma once

#include "api/json.h"
#include "calls/call_path.h"
#include "calls/video_limits.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A session description as the two ends of a call exchange it.
struct SessionDescription {
    QString type;  // "offer" or "answer"
    QString sdp;
};

// One ICE candidate in the form that signalling carries.
struct IceCandidate {
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = 0;
};

// Where the media of a link comes from. Empty texts use the device's default
// microphone and camera; the engine reads them as its own source descriptions
// (tests give generated test sources).
struct CaptureSources {
    QString microphone;
    QString camera;
};

// What a peer session reports while it runs; every callback arrives on the
// thread that created the session.
struct PeerSessionEvents {
    std::function<void(const IceCandidate &)> onIce;
    std::function<void(CallLink)> onLink;
    std::function<void()> onControlOpen;
    std::function<void(const QString &)> onControlText;
    std::function<void()> onRemoteVideo;
};

// The counters and route of a running session.
struct PeerStats {
    std::optional<CallPath> path;
    qint64 videoFramesReceived = 0;
    qint64 audioBuffersReceived = 0;
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
};

struct PeerConfig {
    Json iceServers;  // already flattened
    bool relayOnly = false;
    CaptureSources sources;
};

// One WebRTC peer connection with its microphone and camera capture, one
// audio and one video stream each way, and the "control" data channel.
class PeerSession {
public:
    virtual ~PeerSession() = default;

    // The first offer of the session also opens the "control" channel.
    virtual QFuture<SessionDescription> createOffer() = 0;
    virtual QFuture<SessionDescription> createAnswer() = 0;
    virtual QFuture<void> setLocalDescription(const SessionDescription &description) = 0;
    virtual QFuture<void> setRemoteDescription(const SessionDescription &description) = 0;
    virtual void addIceCandidate(const IceCandidate &candidate) = 0;

    // False when the channel is not open.
    virtual bool sendControl(const QString &text) = 0;

    virtual void setMicrophoneEnabled(bool enabled) = 0;
    virtual void setCameraSending(bool sending) = 0;
    virtual void setEncoderLimits(const VideoLimits &limits) = 0;

    virtual QFuture<PeerStats> stats() = 0;

    // Stops every stream and releases the engine's resources; finishes once
    // they are gone, or after a watchdog gave up on a stuck engine.
    virtual QFuture<void> close() = 0;
};

// Makes peer sessions; the WebRTC plug-in provides it.
class PeerEngine {
public:
    virtual ~PeerEngine() = default;
    virtual std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) = 0;
};
