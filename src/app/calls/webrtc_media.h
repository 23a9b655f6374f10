#pragma once

#include "api/json.h"
#include "calls/call_path.h"
#include "calls/peer_session.h"
#include "calls/video_limits.h"
#include "crypto/serial_chain.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class DataUsage;

// One media link of a call: a peer session with the microphone and camera,
// the "control" channel, the SDP rewriting of this device's limits and the
// statistics that the call controller polls. Runs on the event loop; the
// owner keeps it alive while its operations run and ends it with close().
class WebRtcMedia {
public:
    struct Callbacks {
        std::function<void(const Json &)> onControl;
        std::function<void()> onControlOpen;
        std::function<void(const Json &)> onIce;
        std::function<void(CallLink)> onLink;
        std::function<void()> onChange;
    };

    WebRtcMedia(PeerEngine &engine, bool lowData, bool relay, CaptureSources sources = {},
                DataUsage *usage = nullptr);
    WebRtcMedia(const WebRtcMedia &) = delete;
    WebRtcMedia &operator=(const WebRtcMedia &) = delete;
    ~WebRtcMedia();

    // Capture starts with the connection; until then the microphone is only
    // claimed for this link.
    QCoro::Task<> openMic();
    // Creates the peer connection; ICE servers as the service gave them.
    void connect(const Json &iceServers, Callbacks callbacks);

    // {"type", "sdp"} maps. An ICE restart on this engine builds no new
    // credentials: the caller renegotiates on the same connection.
    QCoro::Task<Json> createOffer(bool iceRestart = false);
    QCoro::Task<Json> acceptOffer(Json offer);
    QCoro::Task<> acceptAnswer(Json answer);
    // {"candidate", "sdpMid", "sdpMLineIndex"}; queued until a remote
    // description is applied.
    QCoro::Task<> addIce(Json candidate);

    // True once the message was handed to the open channel.
    bool sendControl(const Json &message);

    QCoro::Task<> openCamera();
    QCoro::Task<> closeCamera();
    QCoro::Task<> sendVideo(bool on);
    void setMuted(bool muted);
    void setSpeaker(bool on) { _speaker = on; }
    void speakerChanged(bool on) { _speaker = on; }
    void setLimits(const VideoLimits &limits);
    // Borrows the other link's microphone, camera and loudspeaker choice.
    void useCaptureOf(WebRtcMedia &other);

    QCoro::Task<qint64> framesReceived();
    QCoro::Task<std::optional<CallPath>> path();

    // Idempotent; counts the connection's data and releases everything.
    QCoro::Task<> close();

    const VideoLimits &baseLimits() const { return _baseLimits; }
    const VideoLimits &limits() const { return _limits; }
    bool hasCamera() const;
    // Capture devices here report no facing: the preview is always mirrored.
    bool mirrored() const { return true; }
    bool speaker() const { return _speaker; }
    bool closed() const { return _closed; }

private:
    QString outgoingSdp(const QString &sdp) const;
    QString incomingSdp(const QString &sdp) const;
    QCoro::Task<> flushIce();
    void applySend();
    PeerSession &session();

    PeerEngine &_engine;
    bool _relay;
    bool _lowData;
    VideoLimits _baseLimits;
    VideoLimits _limits;
    CaptureSources _sources;
    DataUsage *_usage;
    bool _micClaimed = false;
    bool _muted = false;
    WebRtcMedia *_captureSource = nullptr;
    bool _speaker = false;
    std::unique_ptr<PeerSession> _pc;
    std::vector<IceCandidate> _pendingIce;
    bool _remoteSet = false;
    bool _closed = false;
    bool _controlOpen = false;
    bool _cameraOpen = false;
    bool _wantVideo = false;
    Callbacks _callbacks;
    SerialChain _steps;
};
