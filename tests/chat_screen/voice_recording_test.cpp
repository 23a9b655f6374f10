// The composer's voice recording on a real GStreamer recorder (a generated
// tone), with the recorded time and the timers on a fake clock.
#include "screens/chat/voice_recording.h"

#include "gst_audio_recorder.h"

#include "fake_clock.h"
#include "run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A live source produces samples at the pace of real time, so the sound in the file depends on
// real waiting and not on the fake clock.
const QString tone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");

// Two times run side by side here. The fake clock drives the hold delay, the ticks and the
// recorded duration, while the GStreamer pipeline needs real time to write sound. A test that
// wants both a clip with bytes and a known duration has to call playFor and clock.advance.
class VoiceRecordingTest : public ::testing::Test {
protected:
    // A recording whose recorder records the tone from the given source.
    std::unique_ptr<VoiceRecording> recording(QString source = tone) {
        VoiceRecording::Hooks hooks;
        // The source is captured by value because the hook can run after this function has
        // returned. An empty source yields a null recorder, which is how a test asks for the case
        // without one.
        hooks.newRecorder = [this, source]() -> std::unique_ptr<VoiceRecorder> {
            if (source.isEmpty())
                return nullptr;
            return std::make_unique<VoiceRecorder>(std::make_unique<GstAudioRecorder>(source), clock);
        };
        hooks.replyTarget = [this] { return reply; };
        hooks.send = [this](VoiceClip clip, std::optional<qint64> replyToId) {
            sent.push_back({std::move(clip), replyToId});
        };
        hooks.typing = [this] { ++typing; };
        // Key and detail are joined with a colon, so a failure without detail reads "mic_denied:".
        hooks.failed = [this](const QString &key, const QString &error) { failures.append(key + u':' + error); };
        return std::make_unique<VoiceRecording>(clock, std::move(hooks));
    }

    // Lets the tone play for a moment of real time, so the file holds sound.
    static void playFor(std::chrono::milliseconds real) { QTest::qWait(int(real.count())); }

    // Until the end of a recording has been carried out.
    static void settle(VoiceRecording &recording) {
        // The recording flag can drop before the clip has reached the send hook. The further 400
        // ms are real time for that work, and a dropped clip gives no event that could be awaited
        // instead.
        waitUntil([&] { return !recording.recording(); });
        QTest::qWait(400);
    }

    struct Sent {
        VoiceClip clip;
        std::optional<qint64> replyToId;
    };
    FakeClock clock;
    std::optional<qint64> reply;
    std::vector<Sent> sent;
    int typing = 0;
    QStringList failures;
};

TEST_F(VoiceRecordingTest, AMouseClickRecordsInTapModeHoweverLongTheButtonIsHeld) {
    auto voice = recording();
    // The first argument is true for a mouse. Even 2 s of holding starts nothing then; the tap
    // after the release does.
    voice->press(true, 100);
    clock.advance(2s);
    EXPECT_FALSE(voice->recording());
    voice->release(true);
    voice->tap();
    ASSERT_TRUE(waitUntil([&] { return voice->recording(); }));
    EXPECT_FALSE(voice->holding());
    // The 300 ms of real time fill the clip with bytes, and the 1200 ms of fake time alone make up
    // the duration checked below.
    playFor(300ms);
    clock.advance(1200ms);
    EXPECT_GE(typing, 4) << "each tick tells that the user records";
    runTask(voice->finish(true));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].clip.durationMs, 1200);
    EXPECT_FALSE(sent[0].clip.bytes.isEmpty());
}

TEST_F(VoiceRecordingTest, ATouchBecomesAHoldAtTwoHundredAndFiftyMilliseconds) {
    struct Case {
        const char *name;
        std::chrono::milliseconds held;
        bool holding;
    };
    for (const Case &c : {Case{"249 ms: a tap", 249ms, false}, Case{"250 ms: a hold", 250ms, true}}) {
        auto voice = recording();
        voice->press(false, 100);
        clock.advance(c.held);
        EXPECT_EQ(voice->holding(), c.holding) << c.name;
        EXPECT_EQ(voice->recording(), c.holding) << c.name;
        if (c.holding) {
            playFor(300ms);
            // 900 ms is well above the length at which a held clip is dropped as too short.
            clock.advance(900ms);
        }
        voice->release(true);
        // The click that ends the press: it starts tap mode only when no hold started.
        voice->tap();
        if (c.holding) {
            settle(*voice);
            EXPECT_EQ(sent.size(), 1u) << c.name << ": released after a hold, the clip is sent";
        } else {
            ASSERT_TRUE(waitUntil([&] { return voice->recording(); })) << c.name;
            EXPECT_FALSE(voice->holding()) << c.name;
            runTask(voice->finish(false));
            EXPECT_TRUE(sent.empty()) << c.name;
        }
        // The fixture is shared by the cases, so a clip left here would be counted in the next
        // one.
        sent.clear();
    }
}

TEST_F(VoiceRecordingTest, AHeldRecordingIsDroppedWhenShortOrSlidAway) {
    struct Case {
        const char *name;
        std::chrono::milliseconds recorded;
        qreal slideTo;  // pointer x after the press at 200
        qreal slide;    // what the bar shows; 0 once discarded
        bool sent;
    };
    // The slide is the press position minus the pointer, never below 0: 200 - 140 gives 60, while
    // 260 lies to the right and gives 0. At 80 the distance is 120, which discards the clip and
    // resets the slide.
    const QList<Case> cases{
        {"released after 400 ms", 400ms, 200, 0, false},
        {"released after 600 ms", 600ms, 200, 0, true},
        {"slid right", 600ms, 260, 0, true},
        {"slid 60 px, then released", 600ms, 140, 60, true},
        {"slid 120 px: discarded at once", 600ms, 80, 0, false},
    };
    for (const Case &c : cases) {
        auto voice = recording();
        voice->press(false, 200);
        clock.advance(VoiceRecording::holdDelay);
        ASSERT_TRUE(voice->holding()) << c.name;
        playFor(300ms);
        clock.advance(c.recorded);
        voice->move(c.slideTo);
        EXPECT_EQ(voice->slide(), c.slide) << c.name;
        // After a discard the finger still lifts, and this release must not send the dropped clip.
        voice->release(true);
        settle(*voice);
        EXPECT_EQ(sent.size(), c.sent ? 1u : 0u) << c.name;
        sent.clear();
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(VoiceRecordingTest, PausedTimeDoesNotCountAndTenMinutesOfRecordingSendByThemselves) {
    reply = 77;
    auto voice = recording();
    voice->tap();
    ASSERT_TRUE(waitUntil([&] { return voice->recording(); }));
    playFor(300ms);
    clock.advance(5s);
    runTask(voice->togglePause());
    EXPECT_TRUE(voice->paused());
    const int typingBefore = typing;
    // Ten minutes would reach the limit by themselves if paused time counted.
    clock.advance(10min);
    EXPECT_EQ(voice->elapsedMs(), 5000) << "the time stands still while paused";
    EXPECT_FALSE(voice->dotLit());
    EXPECT_EQ(typing, typingBefore) << "no typing while paused";
    EXPECT_TRUE(voice->recording());
    runTask(voice->togglePause());
    // 5 s before the pause and 594 s now make 599 s, just under the limit. The next 1500 ms bring
    // it to 600.5 s, and the clip is sent without a call to finish.
    clock.advance(594s);
    EXPECT_TRUE(voice->recording());
    EXPECT_TRUE(voice->dotLit());
    clock.advance(1500ms);
    settle(*voice);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_GE(sent[0].clip.durationMs, VoiceRecording::longestMs);
    EXPECT_LT(sent[0].clip.durationMs, VoiceRecording::longestMs + 500);
    EXPECT_EQ(sent[0].replyToId, std::optional<qint64>(77)) << "the reply target of the moment it ended";
}

TEST_F(VoiceRecordingTest, AFailedStartSaysWhyAndLeavesNoRecording) {
    struct Case {
        const char *name;
        QString source;
        QString failure;
    };
    const QList<Case> cases{
        {"no microphone", QStringLiteral("nosuchsource"), QStringLiteral("mic_denied:")},
        {"no recorder at all", QString(), QStringLiteral("mic_error:no audio recorder")},
    };
    for (const Case &c : cases) {
        failures.clear();
        auto voice = recording(c.source);
        voice->tap();
        EXPECT_TRUE(waitUntil([&] { return !failures.isEmpty(); })) << c.name;
        EXPECT_EQ(failures, QStringList{c.failure}) << c.name;
        EXPECT_FALSE(voice->recording()) << c.name;
    }
}

TEST_F(VoiceRecordingTest, LeavingTheScreenWhileRecordingSendsNothing) {
    auto voice = recording();
    voice->tap();
    ASSERT_TRUE(waitUntil([&] { return voice->recording(); }));
    playFor(200ms);
    // 3 s is long enough to be sent, so an empty list comes from the destruction and not from a
    // clip that was too short.
    clock.advance(3s);
    voice.reset();
    QTest::qWait(500);
    // Real and fake time both move on after the destruction, so that a late callback or a timer
    // still running would show.
    clock.advance(1s);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(failures.isEmpty());
}

} // namespace
