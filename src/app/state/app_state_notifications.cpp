// Desktop notifications raised by the state (new messages and reactions),
// the notification settings sent to the service, and the call as the desktop
// sees it: its incoming-call notification and the decline button.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/conversation.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "api/realtime.h"
#include "calls/call_service.h"
#include "l10n/l10n.h"
#include "platform/call_platform.h"
#include "platform/desktop_service.h"
#include "platform/platform_info.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "state/message_merge.h"
#include "state/notify_decision.h"
#include "storage/preferences.h"

#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace {

const auto notifOffKey = QStringLiteral("notif_off");
const auto notifPrivateKey = QStringLiteral("notif_private");
const auto productName = QStringLiteral("Velmora");

// A missing member and one of another type give the same nullopt, so callers need one test: 42 is
// taken, while 42.0 and "42" are refused.
std::optional<qint64> integerAt(const Json &data, const char *key) {
    const Json *value = member(data, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

} // namespace

// A preference never set reads as false, so notifications are on until someone turns them off.
bool AppState::notifOff() const { return _prefs.getBool(notifOffKey).value_or(false); }

bool AppState::notifPrivate() const { return _prefs.getBool(notifPrivateKey).value_or(false); }

// Only the local preference changes: _notifyIncoming and _notifyReaction read it afresh for each
// event, so nothing has to be sent to the service.
QCoro::Task<> AppState::setNotifOff(bool on) {
    _prefs.setBool(notifOffKey, on);
    notifyListeners();
    // The push registration that would follow does not exist on this platform.
    co_return;
}

QCoro::Task<> AppState::setNotifPrivate(bool on) {
    _prefs.setBool(notifPrivateKey, on);
    notifyListeners();
    // The choice is kept even with nobody logged in; only the request to the service needs an
    // account.
    if (loggedIn())
        _refreshWebPush();
    co_return;
}

void AppState::_refreshWebPush() { detach(tellNotify(), "notify: "); }

void AppState::notifyChanged() {
    // The body is built when the timer fires, not now, so it carries the settings as they stand
    // after the delay.
    _notifyTimer = _clock.singleShot(notifyDelay, [this] { detach(tellNotify(), "notify: "); });
}

// Sends the settings as one whole body, and skips the request when that body is the last one
// accepted for the same account.
QCoro::Task<> AppState::tellNotify() {
    if (!_account.me)
        co_return;
    // Runs unawaited: the state may be gone after each wait.
    const QPointer<AppState> self(this);
    // Taken before the first wait: another account may be logged in by the time the zone is known,
    // and the test further down compares against this id.
    const qint64 userId = _account.me->id;
    const std::optional<QString> zone = co_await timeZoneName();
    if (!self)
        co_return;
    DeviceSettings &settings = device();
    Json body = Json::object();
    body["direct"] = settings.notifyDirect();
    body["groups"] = settings.notifyGroups();
    body["reactions"] = settings.notifyReactions();
    // Quiet hours go out only with a known zone and two different ends. With both ends at 8, or no
    // zone, the two fields are left out, so the UTC fallback below never accompanies quiet hours.
    if (settings.quietHours() && zone && settings.quietFrom() != settings.quietTo()) {
        body["quiet_from"] = settings.quietFrom();
        body["quiet_to"] = settings.quietTo();
    }
    body["tz"] = toStdString(zone.value_or(QStringLiteral("UTC")));
    body["sound"] = toStdString(settings.notifySound());
    // The account id leads the key, so equal settings of two accounts still differ: account 7
    // gives 7{...} and account 8 gives 8{...}.
    const QString key = QString::number(userId) + QString::fromStdString(body.dump());
    if (key == _notifySent || !_account.me || _account.me->id != userId)
        co_return;
    try {
        co_await _api.put(QStringLiteral("/api/me/notify"), body);
        // Recorded only once the request has succeeded; after a failure the old key stays and does
        // not block another attempt with this body.
        if (self)
            _notifySent = key;
    } catch (const std::exception &error) {
        // 404 and 405 mean a service that takes no settings; the next trigger sends again.
        qCDebug(lcState).noquote() << "notify settings: " << error.what();
    }
}

// Gathers the facts, leaves the decision to messageNotice and hands the result to the desktop. No
// style means no notification.
void AppState::_notifyIncoming(const Message &message) {
    const auto conversation = _account.conversations.find(message.conversationId);
    // Nothing is told of a conversation that the lists do not show.
    if (conversation == _account.conversations.end())
        return;
    // Comes before the decision below, so a mute or disabled notifications do not hold this call
    // back.
    _maybeEffect(message.conversationId, message.text);
    const auto mutedUntil = _account.mutedUntil.find(message.conversationId);
    DeviceSettings &settings = device();
    NoticeFacts facts;
    facts.notificationsOff = notifOff();
    facts.privatePreviews = notifPrivate();
    facts.direct = settings.notifyDirect();
    facts.groups = settings.notifyGroups();
    facts.conversationKind = conversation->second.kind;
    // A mute is an end time, and one that has passed counts as no mute even if its entry is still
    // there. A mute until 10:00 no longer holds at 10:00 exactly.
    facts.muted = mutedUntil != _account.mutedUntil.end() && mutedUntil->second > _clock.now();
    facts.locked = isLocked(message.conversationId);
    facts.quiet = quietNow(settings, _clock.now());
    const std::optional<NoticeStyle> style = messageNotice(facts);
    if (!style)
        return;
    // A copy, because it is moved into the call below and the account's own entry must stay
    // intact.
    std::optional<Conversation> shown = conversation->second;
    DesktopService &desktop = _options.desktop ? *_options.desktop : DesktopService::instance();
    detach(desktop.notifyMessage(message, std::move(shown), style->privateText, style->quiet,
                                      settings.notifySound()), "notify: ");
}

// Works like _notifyIncoming, but from raw event data: if one of the four fields is missing or of
// the wrong type, the event is dropped without a word.
void AppState::_notifyReaction(const Json &data) {
    const std::optional<qint64> conversationId = integerAt(data, "conversation_id");
    const std::optional<qint64> messageId = integerAt(data, "message_id");
    const std::optional<qint64> userId = integerAt(data, "user_id");
    const std::optional<QString> emoji = textValue(member(data, "emoji"));
    if (!conversationId || !messageId || !userId || !emoji || !_account.me)
        return;
    const qint64 myId = _account.me->id;
    const auto loaded = _messages.constFind(*conversationId);
    // Only messages already in memory are searched. A reaction to one that is not loaded leaves
    // this null, and so counts as not being on the user's own message.
    const Message *reacted = loaded == _messages.cend() ? nullptr : messageWithId(*loaded, *messageId);
    const bool onOwnMessage = reacted && reacted->senderId == myId;
    const auto conversation = _account.conversations.find(*conversationId);
    const auto mutedUntil = _account.mutedUntil.find(*conversationId);
    DeviceSettings &settings = device();
    NoticeFacts facts;
    facts.notificationsOff = notifOff();
    facts.privatePreviews = notifPrivate();
    facts.reactions = settings.notifyReactions();
    if (conversation != _account.conversations.end())
        facts.conversationKind = conversation->second.kind;
    facts.muted = mutedUntil != _account.mutedUntil.end() && mutedUntil->second > _clock.now();
    facts.locked = isLocked(*conversationId);
    facts.quiet = quietNow(settings, _clock.now());
    const std::optional<NoticeStyle> style = reactionNotice(facts, *userId != myId, onOwnMessage);
    if (!style)
        return;

    // Starts from the private wording, which names neither person, conversation nor emoji; the
    // details replace it only when the style allows them.
    QString title = productName;
    QString text = l10n::trLang(_locale, QStringLiteral("notif_new_reaction"));
    if (!style->privateText) {
        const Conversation &shown = conversation->second;
        QString name = QStringLiteral("?");
        for (const Member &member : shown.members)
            if (member.userId == *userId)
                name = member.displayName;
        // In a group the title is taken by the group, so the text must name the person: Ana
        // reacting in "Trip" gives the title "Trip" and a text with her name. In a direct
        // conversation she is the title and the text needs only the emoji.
        if (shown.isGroup()) {
            title = shown.title;
            text = l10n::trLang(_locale, QStringLiteral("notif_reaction_group"),
                                {{QStringLiteral("name"), name}, {QStringLiteral("emoji"), *emoji}});
        } else {
            title = name;
            text = l10n::trLang(_locale, QStringLiteral("notif_reaction"), {{QStringLiteral("emoji"), *emoji}});
        }
    }
    DesktopService &desktop = _options.desktop ? *_options.desktop : DesktopService::instance();
    detach(desktop.notifyReaction(*conversationId, title, text, style->quiet, settings.notifySound()), "notify: ");
}

// The callbacks hold the service by reference and this state by pointer, so both must outlive
// them; _detachCalls is what takes them away again.
void AppState::attachCalls(CallService &calls) {
    _calls = &calls;
    connect(&calls, &CallService::changed, this, &AppState::_syncCallPlatform);
    CallPlatform &platform = _callPlatform();
    platform.onPictureInPicture = [&calls](bool on) { calls.setPictureInPicture(on); };
    platform.onHangup = [this, &calls] { detach(calls.hangup(), "call: hang-up: "); };
    TelecomService &telecom = TelecomService::instance();
    telecom.onEnd = [this](const QString &callId) { detach(endCallFromSystem(callId), "call: end: "); };
    telecom.onSpeaker = [&calls](bool on) {
        // The system's callback names no call, so the change goes to the current one and is
        // dropped when there is none.
        if (calls.call)
            calls.speakerFromSystem(calls.call->id, on);
    };
}

// True for every phase but idle and ended, hence also while an incoming call is still ringing.
bool AppState::callInProgress() const {
    return _calls && _calls->phase != CallPhase::idle && _calls->phase != CallPhase::ended;
}

void AppState::onCallPush() {
    if (_realtime)
        _realtime->wake();
    if (_calls && _account.me)
        detach(_calls->onRealtimeReady(), "call: push: ");
}

// Hands the platform a full snapshot at each change, not a difference. _calls must be set, which
// attachCalls does before it connects the signal.
void AppState::_syncCallPlatform() {
    const CallService &calls = *_calls;
    CallPlatformState platformState;
    if (calls.call) {
        platformState.call = CallPlatformState::Call{calls.call->id, calls.call->conversationId, calls.call->video};
        platformState.title = callTitle(*calls.call);
    }
    platformState.language = _locale;
    platformState.outcome = calls.outcome.value_or(QString());
    platformState.ringing = calls.phase == CallPhase::incoming;
    // Not the opposite of ringing: in the incoming phase both are true.
    platformState.live = callInProgress();
    // Picture-in-picture counts as full screen even for a minimized call: minimized and
    // pictureInPicture both true give true.
    platformState.fullScreen = !calls.minimized || calls.pictureInPicture;
    platformState.privateNotifications = notifPrivate();
    platformState.speaker = calls.speaker;
    platformState.videoShown = calls.video() == VideoState::on;
    // Without a GUI application the cast gives null, and the state is reported as not in the
    // foreground.
    const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    platformState.foreground = gui && gui->applicationState() == Qt::ApplicationActive;
    detach(_callPlatform().update(std::move(platformState)), "call platform: ");
}

void AppState::_detachCalls() {
    if (!_calls)
        return;
    // The signal and the callbacks are cut before dispose, so that nothing raised while the
    // service shuts down comes back into this state.
    disconnect(_calls, nullptr, this, nullptr);
    CallPlatform &platform = _callPlatform();
    platform.onPictureInPicture = nullptr;
    platform.onHangup = nullptr;
    TelecomService &telecom = TelecomService::instance();
    telecom.onEnd = nullptr;
    telecom.onSpeaker = nullptr;
    _calls->dispose();
}

CallPlatform &AppState::_callPlatform() const {
    return _options.callPlatform ? *_options.callPlatform : CallPlatform::instance();
}

// The id is taken by value because the coroutine still needs it after its waits. The current call
// is hung up through the service; for another id the decline goes straight to the API.
QCoro::Task<> AppState::endCallFromSystem(QString callId) {
    // The ids must match: a notification left from an earlier call must not end the one now
    // running.
    if (_calls && _calls->call && _calls->call->id == callId && callInProgress()) {
        co_await _calls->hangup();
        co_return;
    }
    if (callId.isEmpty() || !_api.token)
        co_return;
    // The id comes from the notification: it stays one path segment.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(callId));
    ApiClient &api = _api;
    try {
        // The id does not say which kind of call it belongs to, so the direct route is tried first
        // and a failure there leads to the group route. Only a failure of the second is logged. An
        // id "a/b" is sent as "a%2Fb".
        co_await api.post(QStringLiteral("/api/calls/%1/decline").arg(segment));
        co_return;
    } catch (const std::exception &) {
    }
    try {
        co_await api.post(QStringLiteral("/api/group-calls/%1/decline").arg(segment));
    } catch (const std::exception &error) {
        qCDebug(lcState).noquote() << "decline: " << error.what();
    }
}
