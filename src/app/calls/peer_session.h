#pragma once

#include "api/json.h"
#include "calls/call_path.h"
#include "calls/video_limits.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QSize>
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
// microphone and the first camera listed; the engine reads them as its own
// source descriptions (tests give generated test sources). The link opens
// both (PeerEngine::openMicrophone, PeerEngine::openCamera).
struct CaptureSources {
    QString microphone;
    QString camera;
};

// A capture device as the engine lists it.
struct MediaDevice {
    QString kind;  // "audioinput" or "videoinput"
    QString id;
    QString label;
};

// One running camera capture. Several sessions may send it at once (the
// links of a group call share one camera); it shows its own frames to a
// preview. stop() releases the device; the object may outlive it.
class CameraCapture {
public:
    virtual ~CameraCapture() = default;
    // Unique for every capture, so that a new capture of the same device
    // counts as a new track.
    virtual QString trackId() const = 0;
    virtual QString deviceId() const = 0;
    // The size of the captured frames; empty until the first frame.
    virtual QSize size() const = 0;
    // Whether the camera faces away from the user; unknown reads false.
    virtual bool facesEnvironment() const { return false; }
    // Every captured frame, on the thread that opened the capture; none stops.
    virtual void setPreview(std::function<void(const QImage &)> onFrame) = 0;
    virtual void stop() = 0;
};

// One running microphone capture. Several sessions may send it at once (the
// links of a group call share one microphone); disabling it mutes every one
// of them. stop() releases the device; the object may outlive it.
class MicrophoneCapture {
public:
    virtual ~MicrophoneCapture() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual void stop() = 0;
};

// What a peer session reports while it runs; every callback arrives on the
// thread that created the session.
struct PeerSessionEvents {
    std::function<void(const IceCandidate &)> onIce;
    std::function<void(CallLink)> onLink;
    std::function<void()> onControlOpen;
    std::function<void(const QString &)> onControlText;
    std::function<void()> onRemoteVideo;
    // Every decoded remote video frame.
    std::function<void(const QImage &)> onRemoteFrame;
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

    virtual void setCameraSending(bool sending) = 0;
    // The highest bit rate, frame rate and picture height of the sent video;
    // a picture taller than the limit is scaled down by its short side.
    virtual void setEncoderLimits(const VideoLimits &limits) = 0;
    // The camera whose frames the session sends; none sends no video.
    virtual void sendCamera(std::shared_ptr<CameraCapture> camera) { Q_UNUSED(camera); }
    // The microphone whose sound the session sends; none sends no audio.
    virtual void sendMicrophone(std::shared_ptr<MicrophoneCapture> microphone) { Q_UNUSED(microphone); }

    virtual QFuture<PeerStats> stats() = 0;

    // Delivers the control messages already sent, stops every stream and
    // releases the engine's resources; finishes once they are gone, or after a
    // watchdog gave up on a stuck engine.
    virtual QFuture<void> close() = 0;
};

// Makes peer sessions; the WebRTC plug-in provides it.
class PeerEngine {
public:
    virtual ~PeerEngine() = default;
    virtual std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) = 0;
    // The capture devices present now. An engine that cannot list them
    // reports one default device of each kind.
    virtual QFuture<QList<MediaDevice>> devices();
    // Starts capturing the device with that id (an id of devices(), or a
    // source description of the engine's own). Fails when the device cannot
    // be opened; the failure's text tells a refusal from a missing device.
    // An engine without cameras of its own gives a capture without frames.
    virtual std::shared_ptr<CameraCapture> openCamera(const QString &deviceId);
    // Starts capturing the microphone with that id (as for cameras); an empty
    // id is the system's default input. An engine without microphones of its
    // own gives a capture without sound.
    virtual std::shared_ptr<MicrophoneCapture> openMicrophone(const QString &deviceId);
    // Finishes once the media of every session made so far has stopped, or
    // the engine has given up waiting for it. Closing a session only begins
    // its stop: a process that ends before it finishes cuts off what the
    // session's media held (the encryption contexts of a call among it).
    virtual QFuture<void> stopped();
};
