// A media link over a fake engine on virtual time: how it notices a peer
// that fell silent, and how a restart starts new sessions on both ends.
#include "calls/webrtc_media.h"
#include "fake_clock.h"
#include "fake_peer_engine.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace media_link_watch_test {

// What a link reported, in order, so that a test can compare the whole sequence and catch a
// repeated or missing state.
struct LinkRecord {
    std::vector<CallLink> states;
    std::vector<Json> control;
};

// The callbacks hold the record by reference, so it must be alive whenever the link reports.
WebRtcMedia::Callbacks recordingInto(LinkRecord &record) {
    WebRtcMedia::Callbacks callbacks;
    callbacks.onLink = [&record](CallLink link) { record.states.push_back(link); };
    callbacks.onControl = [&record](const Json &message) { record.control.push_back(message); };
    return callbacks;
}

const QString keepalive = QStringLiteral(R"({"t":"ping"})");

// What the peer sends during each check, and what the link reports by the end.
struct SilenceCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must be
    // unique in the suite.
    const char *name;
    std::vector<const char *> checks;  // per check: "ping", "audio", "text" or "" for nothing
    std::vector<CallLink> reported;    // after the first "connected"
};

class CallsLinkWatchTest : public ::testing::TestWithParam<SilenceCase> {};

// Each entry of checks is one round: the peer gives its sign, then the clock moves on by one
// check. The link must judge silence from what arrived since the check before.
TEST_P(CallsLinkWatchTest, ReportsASilentPeer) {
    const SilenceCase &row = GetParam();
    FakeClock clock;
    FakePeerEngine engine;
    WebRtcMedia media(engine, false, false, {}, nullptr, clock);
    LinkRecord record;
    media.connect(Json::array(), recordingInto(record));
    // connect has already made the session, so the newest one in the engine is the one this link
    // uses.
    FakeSessionLog &session = *engine.sessions.back();
    session.openControl();
    session.events.onLink(CallLink::connected);
    for (const char *sign : row.checks) {
        // A std::string makes the comparisons below compare text; two const char pointers would
        // compare addresses.
        const std::string what = sign;
        if (what == "ping")
            session.events.onControlText(keepalive);
        else if (what == "audio")
            session.stats.audioBuffersReceived += 50;
        else if (what == "text")
            session.receive({{"t", "camera"}, {"on", true}});
        // Virtual time moves by exactly one check, and the event loop then gets a short real
        // moment, so that work the check started can finish before the next sign.
        clock.advance(WebRtcMedia::aliveCheck);
        runEventsFor(5ms);
    }
    std::vector<CallLink> expected{CallLink::connected};
    expected.insert(expected.end(), row.reported.begin(), row.reported.end());
    EXPECT_EQ(record.states, expected);
    // The link sends its own keepalive at every check, also in the rows where the peer gives no
    // sign at all.
    EXPECT_EQ(session.keepalives, static_cast<int>(row.checks.size())) << "one keepalive a check";
    EXPECT_TRUE(std::none_of(record.control.begin(), record.control.end(),
                             [](const Json &message) { return message["t"] == "ping"; }))
        << "keepalives stay inside the link";
}

using L = CallLink;
// Silence takes three quiet checks in a row after a ping or audio was heard. In
// ThreeQuietChecksAreSilence the ping counts for check 1, checks 2 and 3 report nothing, check 4
// reports disconnected, and checks 5 and 6 do not repeat it. A peer that was never heard is not
// called silent, and a control message such as "text" does not count as hearing it. Audio counts
// while its buffer total grows, so AudioStopping goes silent once the total stands still.
INSTANTIATE_TEST_SUITE_P(
    Silence, CallsLinkWatchTest,
    ::testing::Values(
        SilenceCase{"HeardThroughout", {"ping", "ping", "audio", "ping", "text", "ping"}, {}},
        SilenceCase{"NeverHeardIsNeverSilent", {"", "", "", "", "", ""}, {}},
        SilenceCase{"MessagesAloneDoNotCount", {"text", "", "", "", ""}, {}},
        SilenceCase{"TwoQuietChecksAreNotYetSilence", {"ping", "", ""}, {}},
        SilenceCase{"ThreeQuietChecksAreSilence", {"ping", "", "", "", "", ""}, {L::disconnected}},
        SilenceCase{"AudioStopping", {"audio", "audio", "", "", ""}, {L::disconnected}},
        SilenceCase{"HeardAgain", {"ping", "", "", "", "ping"}, {L::disconnected, L::connected}}),
    [](const ::testing::TestParamInfo<SilenceCase> &info) { return std::string(info.param.name); });

TEST(CallsLinkRestart, ASessionThatNeverConnectsFails) {
    FakeClock clock;
    FakePeerEngine engine;
    WebRtcMedia media(engine, false, false, {}, nullptr, clock);
    LinkRecord record;
    media.connect(Json::array(), recordingInto(record));
    runTask(media.createOffer());
    // Twice the limit passes with just an offer made, and nothing fails, because the peer may take
    // any time to answer.
    clock.advance(WebRtcMedia::connectLimit * 2);
    EXPECT_TRUE(record.states.empty()) << "the time runs once the answer is applied";
    runTask(media.acceptAnswer({{"type", "answer"}, {"sdp", "v=0"}}));
    // Stops one millisecond short of the limit; the next step of one millisecond must then be
    // enough, which fixes the limit exactly.
    clock.advance(WebRtcMedia::connectLimit - 1ms);
    EXPECT_TRUE(record.states.empty());
    clock.advance(1ms);
    EXPECT_EQ(record.states, std::vector<CallLink>{CallLink::failed});

    // A new session gets its own time; connecting in time stops it.
    runTask(media.createOffer(true));
    runTask(media.acceptAnswer({{"type", "answer"}, {"sdp", "v=0"}}));
    engine.sessions.back()->events.onLink(CallLink::connected);
    // The full limit passes after the connection and adds no failure. No ping or audio was heard
    // on this session, so the silence watch reports nothing either.
    clock.advance(WebRtcMedia::connectLimit);
    EXPECT_EQ(record.states, (std::vector<CallLink>{CallLink::failed, CallLink::connected}));
    runTask(media.close());
}

// The ufrag is the ICE credential in the description. A changed value tells the receiving link
// that the other end has restarted; an unchanged one means a renegotiation.
Json description(const char *type, const char *ufrag) {
    return {{"type", type}, {"sdp", std::string("v=0\r\na=ice-ufrag:") + ufrag + "\r\n"}};
}

TEST(CallsLinkRestart, ARestartStartsNewSessionsOnBothEnds) {
    FakeClock clock;
    FakePeerEngine callerEngine;
    FakePeerEngine calleeEngine;
    // Each end has its own engine, so their sessions can be counted apart, while both share one
    // clock. The test itself carries descriptions and candidates between them.
    WebRtcMedia caller(callerEngine, false, false, {}, nullptr, clock);
    WebRtcMedia callee(calleeEngine, false, false, {}, nullptr, clock);
    LinkRecord callerRecord;
    LinkRecord calleeRecord;
    caller.connect(Json::array(), recordingInto(callerRecord));
    callee.connect(Json::array(), recordingInto(calleeRecord));

    runTask(caller.createOffer());
    runTask(callee.acceptOffer(description("offer", "first")));
    runTask(caller.acceptAnswer(description("answer", "answerer")));
    const Json early = {{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}};
    // The callee has the offer already, so this candidate belongs to its first session. The link
    // also remembers it, which matters for the count after the restart.
    runTask(callee.addIce(early));

    // A renegotiation with the same credentials stays on the session.
    runTask(callee.acceptOffer(description("offer", "first")));
    EXPECT_EQ(calleeEngine.sessions.size(), 1u);

    // The restart: a new session at the caller, whose first candidate may
    // reach the callee before its offer.
    runTask(caller.createOffer(true));
    ASSERT_EQ(callerEngine.sessions.size(), 2u);
    // The old session may close some time after createOffer has returned, so the test waits for
    // it.
    EXPECT_TRUE(waitUntil([&] { return callerEngine.sessions.front()->closed; }));
    const Json early2 = {{"candidate", "candidate:2 1 udp 1 127.0.0.1 6000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}};
    // The callee cannot know yet that this candidate belongs to a new session, so it must remember
    // it until the second offer arrives.
    runTask(callee.addIce(early2));
    const Json restarted = runTask(callee.acceptOffer(description("offer", "second")));
    EXPECT_EQ(restarted["type"], "answer");
    ASSERT_EQ(calleeEngine.sessions.size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return calleeEngine.sessions.front()->closed; }));
    FakeSessionLog &fresh = *calleeEngine.sessions.back();
    // The new session gets the second offer alone; the two offers applied to the first session are
    // not replayed.
    ASSERT_EQ(fresh.remote.size(), 1u);
    EXPECT_TRUE(fresh.remote.front().sdp.contains(QLatin1String("a=ice-ufrag:second")));
    ASSERT_EQ(fresh.candidates.size(), 2u) << "the candidates heard so far are given again";
    EXPECT_EQ(fresh.candidates.back().candidate, QStringLiteral("candidate:2 1 udp 1 127.0.0.1 6000 typ host"));

    // The caller's new session waits for the answer before taking candidates.
    runTask(caller.addIce(early2));
    // A candidate can be given to a session only once it has a remote description, so the link
    // holds it back until acceptAnswer.
    EXPECT_TRUE(callerEngine.sessions.back()->candidates.empty());
    runTask(caller.acceptAnswer(description("answer", "answerer2")));
    EXPECT_EQ(callerEngine.sessions.back()->candidates.size(), 1u);

    // The replaced session says nothing more.
    callerEngine.sessions.front()->events.onLink(CallLink::connected);
    // An event from the replaced session must not pass for the state of the new one, or the call
    // would seem connected too early.
    EXPECT_TRUE(callerRecord.states.empty());
    callerEngine.sessions.back()->events.onLink(CallLink::connected);
    EXPECT_EQ(callerRecord.states, std::vector<CallLink>{CallLink::connected});

    runTask(caller.close());
    runTask(callee.close());
}

TEST(CallsLinkRestart, TheSessionsALinkReplacedCloseAndFallSilentWhenTheLinkGoes) {
    FakeClock clock;
    FakePeerEngine engine;
    // The link is on the heap so that the test can destroy it at a chosen moment. CaptureSources
    // is spelled out because make_unique cannot deduce a type from bare braces.
    auto media = std::make_unique<WebRtcMedia>(engine, false, false, CaptureSources{}, nullptr, clock);
    LinkRecord record;
    media->connect(Json::array(), recordingInto(record));
    runTask(media->createOffer());
    // The replaced session's data is still being counted when the link goes.
    const std::shared_ptr<FakeSessionLog> replaced = engine.sessions.front();
    replaced->holdStats = true;
    runTask(media->createOffer(true));
    ASSERT_EQ(engine.sessions.size(), 2u);
    // With its stats held, the replaced session stays open although the new one exists: closing
    // waits for the last count.
    EXPECT_FALSE(replaced->closed);
    media.reset();
    // Both sessions are closed as soon as the destructor returns, without the event loop running
    // and without the stats that were held.
    EXPECT_TRUE(replaced->closed);
    EXPECT_TRUE(engine.sessions.back()->closed);

    // Late events of the replaced session reach nothing.
    replaced->events.onLink(CallLink::failed);
    replaced->events.onIce({QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"), QStringLiteral("0"), 0});
    replaced->events.onControlOpen();
    replaced->events.onControlText(QStringLiteral(R"({"t":"mute","on":true})"));
    replaced->events.onRemoteVideo();
    // Lets the count that was waiting finish after the link is gone. It must end without touching
    // the link.
    replaced->releaseStats();
    runEventsFor(5ms);
    EXPECT_TRUE(record.states.empty());
    EXPECT_TRUE(record.control.empty());
}

// What a peer may give a link: candidates with a usable line index, up to a
// bound, and descriptions up to a length.
class CallsLinkInput : public ::testing::Test {
protected:
    // Connecting happens in the body because record is declared after media and does not exist yet
    // when media is built.
    CallsLinkInput() { media.connect(Json::array(), recordingInto(record)); }
    ~CallsLinkInput() override { runTask(media.close()); }

    // Takes Json and not int, so that a row can pass a fraction, a text or a number too large for
    // an int.
    static Json candidate(const Json &index) {
        return {{"candidate", "candidate:1 1 udp 1 127.0.0.1 5000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", index}};
    }

    // clock and engine stand before media because members are built in the order they are declared
    // and media is built from both.
    FakeClock clock;
    FakePeerEngine engine;
    WebRtcMedia media{engine, false, false, {}, nullptr, clock};
    LinkRecord record;
};

TEST_F(CallsLinkInput, CandidatesNeedAUsableLineIndexAndAreKeptWithinABound) {
    struct Row {
        const char *name;
        Json index;
        // The index that must reach the session, or nothing when the candidate must be dropped.
        std::optional<int> taken;
    };
    // 4294967296 is 2 to the power of 32 and would turn into 0 if cut to 32 bits, so the range has
    // to be checked before the conversion. "as parsed" is there because a parsed 1 is stored as an
    // unsigned number and a literal 1 as a signed one; both must be taken.
    const std::vector<Row> rows = {
        {"first line", 0, 0},
        {"third line", 2, 2},
        {"as parsed", Json::parse("1"), 1},
        {"negative", -1, std::nullopt},
        {"fraction", 2.5, std::nullopt},
        {"far too large", 1e20, std::nullopt},
        {"beyond an int", Json::parse("4294967296"), std::nullopt},
        {"text", "0", std::nullopt},
    };
    runTask(media.createOffer());
    std::vector<int> expected;
    for (const Row &row : rows) {
        runTask(media.addIce(candidate(row.index)));
        if (row.taken)
            expected.push_back(*row.taken);
    }
    // Until now the usable candidates were queued; the answer hands them over in the order they
    // came: 0, 2, 1.
    runTask(media.acceptAnswer(description("answer", "peer")));
    std::vector<int> given;
    for (const IceCandidate &found : engine.sessions.back()->candidates)
        given.push_back(found.sdpMLineIndex);
    EXPECT_EQ(given, expected);

    // A flood, queued or not, stops at the bound.
    for (std::size_t i = 0; i < WebRtcMedia::maxRemoteCandidates + 10; ++i)
        runTask(media.addIce(candidate(0)));
    // The three candidates from the rows count too, so the session ends at the bound and not three
    // above it.
    EXPECT_EQ(engine.sessions.back()->candidates.size(), WebRtcMedia::maxRemoteCandidates);
    runTask(media.createOffer(true));
    for (std::size_t i = 0; i < WebRtcMedia::maxRemoteCandidates + 10; ++i)
        runTask(media.addIce(candidate(0)));
    // This flood came before the answer, so the bound must hold for the queue as well as for
    // candidates passed straight on.
    runTask(media.acceptAnswer(description("answer", "peer2")));
    EXPECT_EQ(engine.sessions.back()->candidates.size(), WebRtcMedia::maxRemoteCandidates);
}

TEST_F(CallsLinkInput, AnOverlongDescriptionIsRefusedUnapplied) {
    // Builds a description of exactly the given length: five characters of head, then filling. The
    // length must be at least five, or the unsigned subtraction would wrap.
    const auto sized = [](const char *type, qsizetype length) {
        const std::string head = "v=0\r\n";
        return Json{{"type", type}, {"sdp", head + std::string(std::size_t(length) - head.size(), 'a')}};
    };
    WebRtcMedia answering(engine, false, false, {}, nullptr, clock);
    answering.connect(Json::array(), {});
    EXPECT_THROW(runTask(answering.acceptOffer(sized("offer", WebRtcMedia::maxSdpLength + 1))), std::invalid_argument);
    // This link shares the engine with the fixture's link and connected later, so its session is
    // the last and the fixture's is the first.
    EXPECT_TRUE(engine.sessions.back()->remote.empty());
    runTask(answering.close());

    runTask(media.createOffer());
    EXPECT_THROW(runTask(media.acceptAnswer(sized("answer", WebRtcMedia::maxSdpLength + 1))), std::invalid_argument);
    EXPECT_TRUE(engine.sessions.front()->remote.empty());
    // A description of exactly the maximum length is accepted, so the bound is inclusive, and the
    // refused answer before it has not spoiled the session.
    runTask(media.acceptAnswer(sized("answer", WebRtcMedia::maxSdpLength)));
    EXPECT_EQ(engine.sessions.front()->remote.size(), 1u);
}

} // namespace media_link_watch_test
