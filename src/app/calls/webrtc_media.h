#pragma once

#include "api/clock.h"
#include "api/json.h"
#include "calls/call_path.h"
#include "calls/peer_session.h"
#include "calls/video_limits.h"
#include "calls/video_renderer.h"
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
//
// The engine never notices a peer that went silent, and restarting ICE on
// it keeps the old credentials. So the link watches what arrives itself (it
// reports `disconnected` once a peer that was heard falls silent, and
// `connected` when it is heard again; a keepalive on the control channel
// keeps a muted peer heard), and a restart builds a new session: the
// offerer's new offer carries new credentials, and the answering link
// starts a new session when an offer does.
class WebRtcMedia {
public:
    struct Callbacks {
        std::function<void(const Json &)> onControl;
        std::function<void()> onControlOpen;
        std::function<void(const Json &)> onIce;
        std::function<void(CallLink)> onLink;
        std::function<void()> onChange;
    };

    // How often the link looks for signs of life, and how many looks in a
    // row without any make the peer silent.
    static constexpr Clock::Duration aliveCheck{2'000};
    static constexpr int silentChecks = 3;
    // A session that has both descriptions but does not connect within this
    // time reports `failed` (the engine may wait for ever, for example on a
    // relay that does not answer).
    static constexpr Clock::Duration connectLimit{10'000};
    // The longest remote session description taken, in characters: a call's
    // description holds a few kilobytes; a longer one is refused unread.
    static constexpr qsizetype maxSdpLength = 64 * 1024;
    // The most remote candidates a session takes; more are dropped.
    static constexpr std::size_t maxRemoteCandidates = 256;

    WebRtcMedia(PeerEngine &engine, bool lowData, bool relay, CaptureSources sources = {},
                DataUsage *usage = nullptr, Clock &clock = Clock::system());
    WebRtcMedia(const WebRtcMedia &) = delete;
    WebRtcMedia &operator=(const WebRtcMedia &) = delete;
    ~WebRtcMedia();

    // Checks that a microphone exists and may be used (CallMicMissing,
    // CallMicDenied) and starts capturing it (the configured source, else
    // the default input); nothing when the link holds a microphone.
    QCoro::Task<> openMic();
    // Creates the peer connection; ICE servers as the service gave them.
    void connect(const Json &iceServers, Callbacks callbacks);

    // {"type", "sdp"} maps. An ICE restart starts a new session.
    QCoro::Task<Json> createOffer(bool iceRestart = false);
    QCoro::Task<Json> acceptOffer(Json offer);
    QCoro::Task<> acceptAnswer(Json answer);
    // {"candidate", "sdpMid", "sdpMLineIndex"}; queued until a remote
    // description is applied.
    QCoro::Task<> addIce(Json candidate);

    // True once the message was handed to the open channel.
    bool sendControl(const Json &message);

    // Captures the first camera (the configured one first), shown in the
    // local renderer; nothing when a camera is open. CallCameraMissing,
    // CallCameraDenied.
    QCoro::Task<> openCamera();
    QCoro::Task<> closeCamera();
    QCoro::Task<> sendVideo(bool on);
    // Moves to the next camera; false without an open camera, after close, or
    // with fewer than two cameras.
    QCoro::Task<bool> switchCamera();
    void setMuted(bool muted);
    void setSpeaker(bool on) { _speaker = on; }
    void speakerChanged(bool on) { _speaker = on; }
    void setLimits(const VideoLimits &limits);
    // Borrows the other link's microphone, camera and loudspeaker choice: the
    // links of a group call all send the capture link's one microphone and
    // camera, and only the capture link releases them.
    void useCaptureOf(WebRtcMedia &other);

    QCoro::Task<qint64> framesReceived();
    QCoro::Task<std::optional<CallPath>> path();

    // Idempotent; counts the connection's data and releases everything.
    QCoro::Task<> close();

    const VideoLimits &baseLimits() const { return _baseLimits; }
    const VideoLimits &limits() const { return _limits; }
    bool hasCamera() const;
    // Shows the own camera; none before the first camera, and after close.
    VideoRenderer *localRenderer() const { return _localRenderer.get(); }
    // Shows the remote video; none before the first remote video, and after close.
    VideoRenderer *remoteRenderer() const { return _remoteRenderer.get(); }
    // Whether the preview is shown mirrored: false only for a camera that
    // faces away from the user.
    bool mirrored() const { return _mirrored; }
    bool speaker() const { return _speaker; }
    bool closed() const { return _closed; }

private:
    QString outgoingSdp(const QString &sdp) const;
    QString incomingSdp(const QString &sdp) const;
    QCoro::Task<> flushIce();
    QCoro::Task<QList<MediaDevice>> devices(QString kind);  // by value: a coroutine
    QCoro::Task<> capture(std::optional<QString> deviceId);
    std::shared_ptr<CameraCapture> cameraToSend() const;
    void applySend();
    void showRemote(const QImage &frame);
    // Counts the session's data, then closes it; reaches nothing of the link.
    static QCoro::Task<> closeConnection(std::shared_ptr<PeerSession> pc, DataUsage *usage);
    void openSession();
    // Replaces the session by a new one with the same media.
    void rebuild();
    void onSessionLink(CallLink link);
    QCoro::Task<> checkAlive(std::weak_ptr<int> lifetime);
    void changed();
    // The current session; throws when there is none.
    std::shared_ptr<PeerSession> session() const;
    // Throws once the link is closed: a step that awaited goes no further.
    void stillOpen() const;

    PeerEngine &_engine;
    bool _relay;
    bool _lowData;
    VideoLimits _baseLimits;
    VideoLimits _limits;
    CaptureSources _sources;
    DataUsage *_usage;
    std::shared_ptr<MicrophoneCapture> _mic;  // own or borrowed
    bool _ownsMic = true;
    WebRtcMedia *_captureSource = nullptr;
    bool _speaker = false;
    Clock &_clock;
    PeerConfig _config;
    quint64 _session = 0;  // counts the sessions: events of an older one are dropped
    std::shared_ptr<PeerSession> _pc;
    // The sessions replaced by a newer one: each closes once its data is counted.
    std::vector<std::weak_ptr<PeerSession>> _replaced;
    std::vector<IceCandidate> _pendingIce;
    // The remote candidates given to the current session, and its remote
    // ICE user name: an offer with another one starts a new session, which
    // gets the candidates again (the new ones may come before the offer).
    std::vector<IceCandidate> _appliedIce;
    QString _remoteUfrag;
    bool _remoteSet = false;
    bool _closed = false;
    bool _controlOpen = false;
    std::shared_ptr<CameraCapture> _camera;  // this link's own
    std::unique_ptr<VideoRenderer> _localRenderer;
    std::unique_ptr<VideoRenderer> _remoteRenderer;
    bool _mirrored = true;
    bool _wantVideo = false;
    QString _sentTrackId;  // null while no camera is sent
    Callbacks _callbacks;
    SerialChain _steps;
    // The watch over the peer's signs of life.
    TimerHandle _aliveTimer;
    TimerHandle _connectTimer;
    bool _sessionConnected = false;
    qint64 _controlReceived = 0;
    qint64 _lastSigns = -1;
    int _quietChecks = 0;
    bool _heard = false;   // the peer was heard on this session: only then can it fall silent
    bool _silent = false;  // reported disconnected for silence
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
