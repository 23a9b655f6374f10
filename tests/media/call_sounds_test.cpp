/*
 * Checks which sound is left playing after ring, ringback and stop requests, one at a time or
 * overlapping. AudioCallSounds gets a factory for a fake player, which writes each step into a
 * state that the test reads afterwards. Every step finishes only after a short sleep, so a second
 * request can arrive between two steps of the first.
 */
#include "calls/audio_call_sounds.h"
#include "run_task.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A player whose every step answers on a later turn of the event loop, as a
// real one does, and that remembers what it would be playing.
class TurnTakingPlayer final : public CallSoundPlayer {
public:
    // Kept outside the player, which AudioCallSounds owns, so that a test can read it without
    // reaching the player.
    struct State {
        QString playing;  // empty: silent
        std::optional<CallAudioContext> context;
        bool looping = false;
        int made = 0;
    };
    explicit TurnTakingPlayer(State &state) : _state(state) { ++_state.made; }

    QCoro::Task<> stop() override {
        co_await QCoro::sleepFor(1ms);
        _state.playing.clear();
    }
    QCoro::Task<> setContext(CallAudioContext context) override {
        co_await QCoro::sleepFor(1ms);
        _state.context = context;
    }
    QCoro::Task<> setLooping(bool looping) override {
        co_await QCoro::sleepFor(1ms);
        _state.looping = looping;
    }
    // The asset is taken by value because the coroutine still needs it after the sleep, when a
    // caller's string might be gone.
    QCoro::Task<> play(QString asset) override {
        co_await QCoro::sleepFor(1ms);
        _state.playing = asset;
    }

private:
    State &_state;
};

// The state is declared first so that it outlives the sounds and the player that refers to it. The
// factory captures `this`, so a fixture must stay where it was made.
struct SoundsFixture {
    TurnTakingPlayer::State state;
    AudioCallSounds sounds{[this] { return std::make_unique<TurnTakingPlayer>(state); }};
};

TEST(AudioCallSounds, EachSoundLoopsInItsContext) {
    SoundsFixture f;
    runTask(f.sounds.ring());
    EXPECT_EQ(f.state.playing, "sounds/ringtone.wav");
    EXPECT_EQ(f.state.context, CallAudioContext::ring);
    EXPECT_TRUE(f.state.looping);

    // No stop comes in between: ringback has to replace the ringtone by itself.
    runTask(f.sounds.ringback());
    EXPECT_EQ(f.state.playing, "sounds/ringback.wav");
    EXPECT_EQ(f.state.context, CallAudioContext::ringback);

    runTask(f.sounds.stop());
    EXPECT_TRUE(f.state.playing.isEmpty());
    EXPECT_EQ(f.state.made, 1) << "one player for the life of the sounds";
}

// The player is made on demand, and a stop with nothing to silence is no such demand.
TEST(AudioCallSounds, StopBeforeTheFirstUseMakesNoPlayer) {
    SoundsFixture f;
    runTask(f.sounds.stop());
    EXPECT_EQ(f.state.made, 0);
}

// The newest request wins wherever the earlier one is among its player steps.
TEST(AudioCallSounds, TheNewestRequestWinsAtAnyMoment) {
    struct Case {
        const char *second;
        QString expected;
    };
    const Case cases[] = {{"stop", QString()}, {"ringback", QStringLiteral("sounds/ringback.wav")}};
    for (const Case &c : cases) {
        // With steps of at least 1 ms, the short delays aim between the steps of ring() and the
        // long ones after them. At 0 the second request follows with no turn of the event loop in
        // between.
        for (int delayMs : {0, 1, 2, 3, 4, 6, 10}) {
            SCOPED_TRACE(QStringLiteral("%1 after %2 ms").arg(QLatin1String(c.second)).arg(delayMs).toStdString());
            SoundsFixture f;
            // A QCoro task starts running when called, so ring() is already waiting on a step
            // before anything awaits it.
            auto first = f.sounds.ring();
            if (delayMs > 0)
                runTask(QCoro::sleepFor(std::chrono::milliseconds(delayMs)));
            auto second = QLatin1String(c.second) == QLatin1String("stop") ? f.sounds.stop() : f.sounds.ringback();
            // The overtaken request must finish too, not hang.
            runTask(std::move(first));
            runTask(std::move(second));
            // Let any follow-up step of the earlier request land as well.
            runTask(QCoro::sleepFor(20ms));
            EXPECT_EQ(f.state.playing, c.expected);
        }
    }
}

} // namespace
