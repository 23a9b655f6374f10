#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class DesktopService;
class Preferences;

// What the desktop is told of the call controller's state.
struct CallPlatformState {
    struct Call {
        QString id;
        qint64 conversationId = 0;
        bool video = false;
    };
    // The controller's current call, or none.
    std::optional<Call> call;
    // The interface language.
    QString language;
    QString outcome;
    // The call's title: the caller's name, or the group's title.
    QString title;
    // The phase is "incoming": the call rings here.
    bool ringing = false;
    // The phase is neither "idle" nor "ended".
    bool live = false;
    bool fullScreen = false;
    // The preference "notif_private": notifications name nobody.
    bool privateNotifications = false;
    bool speaker = false;
    bool videoShown = false;
    // The application is in the foreground.
    bool foreground = false;
};

// Mirrors the call to the desktop: the incoming-call notification once per
// ringing call while the application is in the background, removed when the
// ringing ends.
class CallPlatform {
public:
    explicit CallPlatform(DesktopService &desktop);
    // The process's instance, over the process's desktop service.
    static CallPlatform &instance();

    // The ringing call that the mirroring took note of, or none.
    std::optional<QString> notifiedCallId;
    // Installed by the application core; nothing here invokes them.
    std::function<void(bool on)> onPictureInPicture;
    std::function<void()> onHangup;

    // Called on every change of the call controller. Never fails: a failure
    // is logged, with the state kept as far as it had changed.
    QCoro::Task<> update(CallPlatformState state);

    // Full-screen ringing is always available on the desktop, so the
    // application never asks for it.
    static bool canRingFullScreen() { return true; }
    static QCoro::Task<bool> shouldAskFullScreen(Preferences &preferences);
    // Notes when the user put the question off ("call_full_screen_later_ms").
    static QCoro::Task<> postponeFullScreen(Preferences &preferences);

private:
    DesktopService &_desktop;
};

// The loudspeaker choice and the system's own call events: the desktop has
// neither, so nothing is sent and nothing arrives.
class TelecomService {
public:
    static TelecomService &instance();

    // Installed by the application core; nothing here invokes them.
    std::function<void(const QString &callId)> onEnd;
    std::function<void(bool on)> onSpeaker;

    QCoro::Task<> speaker(bool on);
};
