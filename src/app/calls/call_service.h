#pragma once

#include "api/clock.h"
#include "api/json.h"
#include "calls/call_info.h"
#include "calls/call_path.h"
#include "calls/group_call_summary.h"
#include "crypto/e2ee_call_signer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ApiClient;
class AudioCallSounds;
struct GroupPeer;
class ReadyGate;
class SerialChain;
class VideoRenderer;
class WebRtcMedia;

// The one call controller of the application: at most one call at a time,
// walked through its phases from placing or ringing to its end. It places,
// answers and ends calls on the service, carries the signed signalling over
// the realtime channel, owns the call's media link and plays the ring sounds.
// Everything it publishes ends with `changed`.
//
// Every asynchronous step notes the call generation before it awaits and
// stops without a trace when the generation moved on meanwhile (a new call
// began or this one ended). Signalling jobs of a call run one at a time, in
// order, and only once the call's media link exists. The owner keeps the
// controller alive for as long as its operations run.
class CallService final : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(const Json &frame)>;
    using Online = std::function<bool()>;
    using MyId = std::function<qint64()>;
    using NewMedia = std::function<std::unique_ptr<WebRtcMedia>()>;
    using MayRing = std::function<QCoro::Task<bool>()>;

    static constexpr Clock::Duration ringTime{50'000};
    static constexpr Clock::Duration endedTime{1'800};
    static constexpr Clock::Duration noticeTime{5'000};
    static constexpr Clock::Duration giveUpTime{30'000};
    static constexpr Clock::Duration iceRestartDelay{3'000};
    static constexpr Clock::Duration onlineWait{8'000};
    static constexpr Clock::Duration onlinePoll{200};
    static constexpr Clock::Duration helloTime{5'000};
    static constexpr Clock::Duration videoAskTime{30'000};
    static constexpr Clock::Duration pathPoll{3'000};

    CallService(ApiClient &api, Send send, Online online, MyId myId, NewMedia newMedia,
                std::unique_ptr<AudioCallSounds> sounds, E2EECallSigner signer, MayRing mayRing,
                Clock &clock = Clock::system());
    ~CallService() override;

    // What the call screens read.
    CallPhase phase = CallPhase::idle;
    std::optional<CallInfo> call;
    bool muted = false;
    bool speaker = false;
    bool minimized = false;
    bool pictureInPicture = false;
    std::optional<QDateTime> startedAt;
    std::optional<CallPath> path;
    // In ended: "completed", "missed", "declined", "cancelled" or "failed".
    std::optional<QString> outcome;
    // In ended: a translation key that explains a failure.
    std::optional<QString> errorKey;
    bool videoUsed = false;
    bool camera = false;
    bool peerCamera = false;
    std::optional<bool> peerHello;
    bool peerPaused = false;
    bool stalled = false;
    // A translation key shown for a few seconds.
    std::optional<QString> notice;

    VideoState video() const { return _video; }
    void setVideo(VideoState state);
    // Whether the call holds the camera; others ask before they open it.
    bool cameraBusy() const;

    // The microphone and the camera during a call.
    void toggleMute();
    QCoro::Task<> toggleCamera();
    QCoro::Task<> switchCamera();
    // Turning a one-to-one voice call into a video call: this side asks and
    // the peer accepts or declines, or the other way round.
    QCoro::Task<> requestVideo();
    void cancelVideoRequest();
    QCoro::Task<> acceptVideo(bool camera = true);
    void declineVideo();

    // What the call screens show.
    bool showPeerVideo() const;
    // The peer's picture is expected but paused or stalled.
    bool peerVideoPaused() const;
    VideoRenderer *localView() const;
    VideoRenderer *remoteView() const;
    bool localMirrored() const;
    bool videoShown() const;
    // A group participant's picture while its camera is on and not paused.
    VideoRenderer *peerView(qint64 userId) const;

    // Places a one-to-one call; completes once it rings at the other side or
    // was given up. Fails with ApiException.
    QCoro::Task<> startCall(qint64 conversationId, qint64 peerId, bool video);
    // Answers the ringing call.
    QCoro::Task<> accept(bool camera = true);
    // Ends the current call, telling the service.
    QCoro::Task<> hangup();
    // The user chose "answer" on the incoming-call notification of that call.
    void answerFromNotification(const QString &callId);
    // A realtime event whose type begins with "call_" or "group_call".
    void onEvent(const QString &type, const Json &data);
    // The realtime channel is usable again (or the application came back):
    // brings the call in line with the service's current call.
    QCoro::Task<> onRealtimeReady();
    void onAppResumed();
    // Ends the call here without an outcome and without telling the service.
    void reset();
    // Resets and stops notifying.
    void dispose();

    void minimize();
    void expand();
    void setPictureInPicture(bool on);
    void speakerFromSystem(const QString &callId, bool on);

    // Group calls: a mesh of one media link per remote participant.
    static constexpr Clock::Duration peerDropTime{30'000};
    // The group calls known to run, by conversation.
    std::map<qint64, GroupCallSummary> groupCalls;
    // Starts a group call in the conversation, ringing those users (the
    // service rings every member without a list), or joins the call that
    // already runs there. Fails with ApiException.
    QCoro::Task<> startGroupCall(qint64 conversationId, std::optional<QList<qint64>> ring, bool video);
    // Joins the running group call of the conversation. Fails with ApiException.
    QCoro::Task<> joinGroupCall(qint64 conversationId, QString callId);
    // The conversation's group call as the service sees it now.
    QCoro::Task<std::optional<GroupCallSummary>> refreshGroupCall(qint64 conversationId);
    QCoro::Task<> inviteToGroupCall(QList<qint64> userIds);
    // The remote participants linked to, by user id.
    const std::map<qint64, std::shared_ptr<GroupPeer>> &peers() const { return _peers; }

Q_SIGNALS:
    void changed();
    // A call's path, already known, was measured anew (its round-trip time,
    // its route): only what shows the path needs to follow, not every view
    // of the call, so that a running call's controls are not made anew
    // every few seconds under the pointer, the keyboard and a screen reader.
    void pathChanged();

private:
    using Job = std::function<QCoro::Task<>()>;
    // The names of the signals of the media links.
    inline static const QString offerSignal = QStringLiteral("offer");
    inline static const QString answerSignal = QStringLiteral("answer");
    inline static const QString iceSignal = QStringLiteral("ice");
    using Event = std::pair<QString, Json>;

    void _changed();
    QCoro::Task<> _post(QString path, std::optional<Json> body = std::nullopt);
    // Starts a task nobody awaits; failures are logged with the prefix.
    static void _detach(QCoro::Task<> task, const char *prefix);

    // Lifecycle.
    void _begin(CallInfo info, CallPhase first);
    void _finish(std::optional<QString> outcome, std::optional<QString> errorKey = std::nullopt);
    void _toIdle();
    void _resetVideo();
    void _enqueue(Job job);
    QCoro::Task<> _waitOnline(quint64 generation);
    static Json _servers(const Json &value);
    QCoro::Task<> _ringIfVisible();
    QCoro::Task<> _applySpeaker();
    // Shows a translation key for a few seconds; callers notify.
    void _notice(const QString &key);
    static QCoro::Task<> _close(std::shared_ptr<WebRtcMedia> media);
    // Opens the microphone of the call's media: none when it opened, else
    // "call_no_mic" when no microphone exists, "call_mic" for any other failure.
    QCoro::Task<std::optional<QString>> _openMic();
    // Begins an outgoing call with its media and microphone: the call's
    // generation, or none when it ended meanwhile. A microphone that cannot
    // open ends the call and raises its code.
    QCoro::Task<std::optional<quint64>> _beginOutgoing(CallInfo info);

    // One-to-one calls and signalling.
    void _showIncoming(const Json &data);
    QCoro::Task<> _onAccepted();
    void _openLink(const Json &iceServers);
    void _onSignal(const Json &data);
    QCoro::Task<bool> _authentic(CallInfo info, QString signal, Json payload);
    QCoro::Task<> _signal(QString signal, Json payload);

    // Group calls.
    using PeerPtr = std::shared_ptr<GroupPeer>;
    void _showGroupIncoming(const GroupCallSummary &summary, qint64 ringingUserId);
    void _onGroupCall(const Json &data);
    void _onGroupEvent(const QString &type, const Json &data);
    QCoro::Task<> _joinGroup(std::optional<bool> withCamera = std::nullopt);
    PeerPtr _addPeer(qint64 userId, bool offerer);
    // Whether a callback of the peer still acts: same call, peer not replaced.
    bool _current(const PeerPtr &peer, quint64 generation) const;
    void _enqueuePeer(const PeerPtr &peer, Job job);
    void _offerTo(const PeerPtr &peer, bool iceRestart);
    void _onGroupSignal(const Json &data, const Json &payload);
    // Whether the signal is signed by the sender for this user; logs when not.
    QCoro::Task<bool> _verifiedGroup(CallInfo info, qint64 senderId, QString signal, Json payload);
    // As _verifiedGroup, and a signal that is not ends the call.
    QCoro::Task<bool> _authenticGroup(CallInfo info, qint64 senderId, QString signal, Json payload);
    QCoro::Task<> _signalTo(qint64 recipientId, QString signal, Json payload);
    void _onPeerLink(const PeerPtr &peer, CallLink link);
    void _closePeer(qint64 userId);
    void _closePeers();
    void _groupPhase();
    void _shareVideo();
    QCoro::Task<> _groupCatchUp();
    QCoro::Task<> _groupRinging(quint64 generation);

    // The control channel and video.
    void _control(const Json &message);
    void _onControlOpen();
    void _onControlMessage(const Json &message);
    void _onPeerControlOpen(const PeerPtr &peer);
    void _onPeerControl(const PeerPtr &peer, const Json &message);
    void _awaitHello();
    QCoro::Task<> _updateSending();
    QCoro::Task<> _sendTo(PeerPtr peer);
    QCoro::Task<> _openCamera(quint64 generation);
    void _closeCamera();
    void _backToVoice(std::optional<QString> noticeKey = std::nullopt);
    void _restartVideoAsk(std::function<void()> onExpiry);
    QCoro::Task<> _toggleGroupCamera();

    // The link's state and re-synchronisation.
    void _onLink(CallLink link);
    void _armRecovery(Clock::Duration delay);
    void _restartIce();
    void _sendConnected();
    void _watchPath();
    QCoro::Task<> _readPath(quint64 generation);
    QCoro::Task<> _checkFrames(quint64 generation);
    void _resetStall();
    void _stopPath();

    ApiClient &_api;
    Send _send;
    Online _online;
    MyId _myId;
    NewMedia _newMedia;
    std::unique_ptr<AudioCallSounds> _sounds;
    E2EECallSigner _signer;
    MayRing _mayRing;
    Clock &_clock;

    VideoState _video = VideoState::none;
    quint64 _generation = 0;
    // Shared: an operation that awaits the link holds it, so that a call
    // ending meanwhile leaves the link whole until that operation has seen it.
    std::shared_ptr<WebRtcMedia> _media;
    Json _iceServers = Json::array();
    std::shared_ptr<ReadyGate> _linkReady;
    std::shared_ptr<SerialChain> _chain;
    std::vector<Event> _pending;
    std::optional<QString> _answerWhenShown;
    bool _disposed = false;
    std::map<qint64, PeerPtr> _peers;
    quint64 _peersAdded = 0;
    qint64 _lastFrames = -1;
    int _sameFrames = 0;

    TimerHandle _ringTimer;
    TimerHandle _giveUpTimer;
    TimerHandle _iceRestartTimer;
    TimerHandle _endedTimer;
    TimerHandle _helloTimer;
    TimerHandle _videoAskTimer;
    TimerHandle _noticeTimer;
    TimerHandle _pathTimer;
};
