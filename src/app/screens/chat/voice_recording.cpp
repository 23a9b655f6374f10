/*
 * Turns the microphone button's pointer events into recordings and sees each one through to its
 * end. A touch held for holdDelay, or a click, runs start(), which puts a new take into _take;
 * finish() takes it out, waits for its start to settle, then sends or cancels. The coroutines
 * share ownership of the take, so they can outlive this object, and they check a QPointer before
 * they touch members after a wait. Once a start succeeds, a timer runs _tick() for the display,
 * the typing hook and the length limit.
 */
#include "screens/chat/voice_recording.h"

#include "api/detached.h"
#include "state/app_state_logging.h"

#include <QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// The message of a failed start: "mic_denied" when access was refused, else "mic_error" with the failure's text.
std::pair<QString, QString> micFailure(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MicPermissionDenied &) {
        return {QStringLiteral("mic_denied"), QString()};
    } catch (const std::exception &error) {
        return {QStringLiteral("mic_error"), QString::fromUtf8(error.what())};
    } catch (...) {
        return {QStringLiteral("mic_error"), QString()};
    }
}

// Tests whether an outcome exists, not what it is, so a failed start ends the wait too. The test
// comes before the wait because settled is emitted once per take: waiting for it afterwards would
// never end.
QCoro::Task<> settledStart(std::shared_ptr<VoiceTake> take) {
    while (!take->started)
        co_await qCoro(take.get(), &VoiceTake::settled);
}

// Lets a recorder go once its start has settled; a failed start has let it go already.
QCoro::Task<> letGo(std::shared_ptr<VoiceTake> take) {
    co_await settledStart(take);
    if (*take->started)
        co_await take->recorder->dispose();
}

} // namespace

VoiceRecording::VoiceRecording(Clock &clock, Hooks hooks, QObject *parent)
    : QObject(parent), _clock(clock), _hooks(std::move(hooks)) {}

// A destructor can't wait, so the take is handed to a detached coroutine that keeps it alive until
// its recorder is disposed of.
VoiceRecording::~VoiceRecording() {
    if (_take)
        runDetached(letGo(std::exchange(_take, nullptr)), lcState(), "voice: discarded: ");
}

bool VoiceRecording::paused() const { return _take && _take->recorder && _take->recorder->paused(); }

qint64 VoiceRecording::elapsedMs() const {
    if (!_take || !_take->recorder)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(_take->recorder->elapsed()).count();
}

bool VoiceRecording::dotLit() const { return recording() && !paused() && elapsedMs() % 1000 < 600; }

// Clearing the mark here keeps an earlier hold that ended without a click from swallowing the
// click of this press.
void VoiceRecording::press(bool mouse, qreal x) {
    _holdTriggered = false;
    if (mouse || _take)
        return;
    _holdStartX = x;
    _holdTimer = _clock.singleShot(holdDelay, [this] { _holdFired(); });
}

void VoiceRecording::_holdFired() {
    if (_take)
        return;
    _holdTriggered = true;
    _holding = true;
    _slide = 0;
    runDetached(start(), lcState(), "voice: start: ");
}

// Movement to the right counts as 0. With a hold begun at x = 200, x = 150 gives a slide of 50,
// and x = 80 reaches 120 and discards the recording.
void VoiceRecording::move(qreal x) {
    if (!_holding)
        return;
    _slide = std::clamp(_holdStartX - x, qreal(0), slideToCancel);
    if (_slide >= slideToCancel) {
        release(false);
        return;
    }
    Q_EMIT changed();
}

// A touch let go before holdDelay ends here with its timer cancelled and nothing to finish; the
// click that follows starts tap mode through tap().
void VoiceRecording::release(bool send) {
    _holdTimer.cancel();
    if (_holding)
        runDetached(finish(send), lcState(), "voice: finish: ");
}

void VoiceRecording::tap() {
    // This click ends the press that started a recording by holding.
    if (std::exchange(_holdTriggered, false))
        return;
    runDetached(start(), lcState(), "voice: start: ");
}

// _take is set before the first wait, so a second call during a slow start returns at once.
QCoro::Task<> VoiceRecording::start() {
    if (_take)
        co_return;
    auto take = std::make_shared<VoiceTake>();
    take->recorder = _hooks.newRecorder ? _hooks.newRecorder() : nullptr;
    _take = take;
    Q_EMIT changed();
    const QPointer<VoiceRecording> self(this);
    std::exception_ptr failure;
    try {
        if (!take->recorder)
            throw std::runtime_error("no audio recorder");
        co_await take->recorder->start();
    } catch (...) {
        failure = std::current_exception();
    }
    // The outcome must be stored before the signal, since the waiting coroutines read it as soon
    // as they wake.
    take->started = !failure;
    Q_EMIT take->settled();
    if (failure) {
        if (take->recorder)
            co_await take->recorder->dispose();
        if (!self)
            co_return;
        // finish() may have taken this take out during the wait, and _take may already hold a
        // newer one, which must stay.
        if (_take == take)
            _take.reset();
        _holding = false;
        Q_EMIT changed();
        const auto [key, error] = micFailure(failure);
        _hooks.failed(key, error);
        co_return;
    }
    // Finished or discarded while starting: no ticks for it.
    if (!self || _take != take)
        co_return;
    _tickTimer = _clock.periodic(tickInterval, [this] { _tick(); });
}

void VoiceRecording::_tick() {
    if (!_take)
        return;
    // Ends with sending. finish() empties _take and cancels the timer before it first waits, so
    // the limit fires once per recording.
    if (elapsedMs() >= longestMs) {
        runDetached(finish(true), lcState(), "voice: finish: ");
        return;
    }
    if (!paused() && _hooks.typing)
        _hooks.typing();
    Q_EMIT changed();
}

// Does nothing while the start is pending or after it failed. The local copy keeps the recorder
// alive if the recording ends during the wait.
QCoro::Task<> VoiceRecording::togglePause() {
    const std::shared_ptr<VoiceTake> take = _take;
    if (!take || !take->started.value_or(false))
        co_return;
    const QPointer<VoiceRecording> self(this);
    try {
        if (take->recorder->paused())
            co_await take->recorder->resume();
        else
            co_await take->recorder->pause();
    } catch (const std::exception &error) {
        if (self)
            _hooks.failed(QStringLiteral("mic_error"), QString::fromUtf8(error.what()));
    }
    if (self)
        Q_EMIT changed();
}

// The visible state is reset before the first wait, so the bar disappears at once and a new
// recording can begin while this one is still being stopped.
QCoro::Task<> VoiceRecording::finish(bool send) {
    if (!_take)
        co_return;
    const std::shared_ptr<VoiceTake> take = std::exchange(_take, nullptr);
    _tickTimer.cancel();
    _holding = false;
    _slide = 0;
    Q_EMIT changed();
    // Read now, because the composer may answer a different message by the time the clip is ready.
    const std::optional<qint64> replyToId = _hooks.replyTarget ? _hooks.replyTarget() : std::nullopt;
    const QPointer<VoiceRecording> self(this);
    co_await settledStart(take);
    // A failed start has been reported and its recorder let go.
    if (!*take->started)
        co_return;
    std::exception_ptr failure;
    try {
        if (send) {
            std::optional<VoiceClip> clip = co_await take->recorder->stop();
            // A clip of 499 ms is dropped without a message, one of 500 ms is sent. Nothing is
            // sent once this object is gone.
            if (clip && clip->durationMs >= shortestMs && self)
                _hooks.send(std::move(*clip), replyToId);
        } else {
            co_await take->recorder->cancel();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        _hooks.failed(QStringLiteral("mic_error"), micFailure(failure).second);
    // Reached after sending, cancelling and failing alike, so the recorder is let go in each case.
    co_await take->recorder->dispose();
}
