/*
 * Mirrors the call state to the desktop's notifications. update compares each state with
 * notifiedCallId, so repeated states of one ringing call notify at most once, and the first state
 * that no longer rings clears the note. The telecom and full-screen parts have nothing to ask of
 * the desktop.
 */
#include "platform/call_platform.h"

#include "platform/desktop_service.h"
#include "platform/platform_logging.h"
#include "storage/preferences.h"

#include "api/clock.h"

#include <QDateTime>

CallPlatform::CallPlatform(DesktopService &desktop) : _desktop(desktop) {}

CallPlatform &CallPlatform::instance() {
    static CallPlatform platform(DesktopService::instance());
    return platform;
}

QCoro::Task<> CallPlatform::update(CallPlatformState state) {
    try {
        const QString title = state.privateNotifications ? QStringLiteral("Velmora") : state.title;
        if (state.ringing && state.call) {
            if (notifiedCallId == state.call->id)
                co_return;
            // Noted before the await: another update that arrives while notifyCall is suspended
            // finds the id and returns instead of notifying again.
            notifiedCallId = state.call->id;
            // A call that rang while the application was in front stays
            // noted, so it is not announced when the window goes back.
            if (state.foreground)
                co_return;
            const QString key = state.call->video ? QStringLiteral("call_incoming_video")
                                                  : QStringLiteral("call_incoming");
            const QString body = lookUp(_desktop.translate, state.language, key);
            co_await _desktop.notifyCall(body, state.call->id, state.call->conversationId, title);
            co_return;
        }
        // Also reached for a call noted in the foreground, so clearCall can run although no
        // notification was requested.
        if (notifiedCallId) {
            // Reset before the await, so an update in the meantime does not clear a second time; a
            // failed clearCall is logged and not repeated.
            notifiedCallId.reset();
            co_await _desktop.clearCall(state.live);
        }
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "call platform: " << error.what();
    }
}

// canRingFullScreen is constantly true, so this answers false without reading the preferences.
QCoro::Task<bool> CallPlatform::shouldAskFullScreen(Preferences &) { co_return !canRingFullScreen(); }

QCoro::Task<> CallPlatform::postponeFullScreen(Preferences &preferences) {
    preferences.setInt(QStringLiteral("call_full_screen_later_ms"), Clock::system().now().toMSecsSinceEpoch());
    co_return;
}

TelecomService &TelecomService::instance() {
    static TelecomService service;
    return service;
}

// There is no telecom service to tell: the request ends here.
QCoro::Task<> TelecomService::speaker(bool) { co_return; }
