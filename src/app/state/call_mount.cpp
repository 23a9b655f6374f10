/*
 * Wires a call controller to the application state. Outgoing needs are handed over as callbacks
 * that ask the state at the moment of use, and incoming events arrive through signal connections.
 * The controller is attached to the state last, once both directions are in place, and ownership
 * goes to the caller.
 */
#include "state/call_mount.h"

#include "api/realtime.h"
#include "calls/call_service.h"
#include "calls/webrtc_media.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "api/json.h"

namespace {

// Ring tones where no audio player exists.
class SilentSoundPlayer final : public CallSoundPlayer {
public:
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> setContext(CallAudioContext) override { co_return; }
    QCoro::Task<> setLooping(bool) override { co_return; }
    QCoro::Task<> play(QString) override { co_return; }
};

} // namespace

std::unique_ptr<CallService> mountCalls(AppState &state, CallMedia media) {
    // The engine has to be set: it is dereferenced here without a check, and each media link keeps
    // using it by reference.
    PeerEngine &engine = *media.engine;
    DataUsage *usage = media.usage;
    AudioCallSounds::PlayerFactory players = media.players;
    // An empty factory is replaced before it is handed on, so the sounds always have one to call.
    if (!players)
        players = [] { return std::make_unique<SilentSoundPlayer>(); };
    // The callbacks hold the state by reference, so it must stay alive for as long as the
    // controller can call them. The user id reads as 0 while nobody is signed in.
    auto calls = std::make_unique<CallService>(
        state.api(),
        [&state](const Json &frame) {
            // Without a realtime channel the frame is dropped, not queued.
            if (Realtime *realtime = state.realtime())
                realtime->send(frame);
        },
        [&state] { return state.realtimeConnected(); },
        [&state] { return state.me() ? state.me()->id : qint64(0); },
        // Both settings are read anew for every link.
        [&state, &engine, usage] {
            return std::make_unique<WebRtcMedia>(engine, state.device().callLowData(), state.device().callRelay(),
                                                 CaptureSources{}, usage, state.clock());
        },
        std::make_unique<AudioCallSounds>(std::move(players)), E2EECallSigner(state.e2ee()),
        []() -> QCoro::Task<bool> { co_return true; }, state.clock());
    CallService *controller = calls.get();
    // As the context object, the controller ends both connections when it is destroyed, so the raw
    // pointer in the lambdas is not used after that.
    QObject::connect(&state, &AppState::callEvent, controller,
                     [controller](const QString &type, const Json &data) { controller->onEvent(type, data); });
    QObject::connect(&state, &AppState::realtimeReady, controller,
                     [&state, controller] { state.detach(controller->onRealtimeReady(), "call: sync: "); });
    state.attachCalls(*controller);
    return calls;
}
