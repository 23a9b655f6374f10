/*
 * Checks how GroupCallSummary reads a group call from JSON and how a GroupPeer holds back and
 * releases the work queued for one participant. Reading has three outcomes: a summary, an empty
 * optional when the id or the conversation is unusable, and a FormatException when the starter or
 * the limit has a wrong type. In the peer tests the jobs in queue wait on the future of ready, so
 * finishing ready or destroying the peer decides when they resume. The timers run on a FakeClock
 * that the test advances.
 */
#include "api/json_read.h"
#include "calls/group_call_summary.h"
#include "calls/group_peer.h"
#include "calls_printers.h"
#include "fake_clock.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QCoroFuture>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

TEST(GroupCallSummaryTest, ReadsAFullRecord) {
    const auto summary = GroupCallSummary::fromJson(Json::parse(R"({
        "id": "gc-7", "conversation_id": 42, "starter_id": 5, "participants": [5, 9],
        "video": true, "max": 6, "started_at": "2026-01-15T12:00:00Z"})"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, (GroupCallSummary{.id = "gc-7", .conversationId = 42, .starterId = 5,
                                          .participants = {5, 9}, .video = true, .max = 6}));
}

TEST(GroupCallSummaryTest, AbsentAndLooseMembersTakeTheirDefaults) {
    struct Case {
        const char *json;
        GroupCallSummary expected;
    };
    // An expected value names only what differs from a default summary, so each case also checks
    // that the other fields keep their defaults.
    const Case cases[] = {
        {R"({"id": "a", "conversation_id": 7})", {.id = "a", .conversationId = 7}},
        {R"({"id": "a", "conversation_id": 7, "starter_id": null, "max": null, "participants": null, "video": null})",
         {.id = "a", .conversationId = 7}},
        // Numbers are truncated toward zero; non-numbers in the list are skipped.
        {R"({"id": "a", "conversation_id": 7.9, "starter_id": -2.5, "max": 4.7,
             "participants": [3, "x", 5.0, null, true, [1], 2.9]})",
         {.id = "a", .conversationId = 7, .starterId = -2, .participants = {3, 5, 2}, .max = 4}},
        {R"({"id": "a", "conversation_id": 7, "participants": "3,5"})", {.id = "a", .conversationId = 7}},
        {R"({"id": "a", "conversation_id": 7, "participants": {"3": 3}})", {.id = "a", .conversationId = 7}},
        // Only the JSON value true turns video on.
        {R"({"id": "a", "conversation_id": 7, "video": "true"})", {.id = "a", .conversationId = 7}},
        {R"({"id": "a", "conversation_id": 7, "video": 1})", {.id = "a", .conversationId = 7}},
    };
    for (const Case &c : cases) {
        const auto summary = GroupCallSummary::fromJson(Json::parse(c.json));
        ASSERT_TRUE(summary) << c.json;
        EXPECT_EQ(*summary, c.expected) << c.json;
    }
}

TEST(GroupCallSummaryTest, WithoutAnIdAndAConversationThereIsNoSummary) {
    // The number 1e300 fits no 64-bit integer, so it has to be refused rather than converted. The
    // array holds a valid record, but only an object at the top level is read.
    const char *refused[] = {
        R"({"id": "", "conversation_id": 7})",
        R"({"id": 12, "conversation_id": 7})",
        R"({"id": null, "conversation_id": 7})",
        R"({"conversation_id": 7})",
        R"({"id": "a"})",
        R"({"id": "a", "conversation_id": null})",
        R"({"id": "a", "conversation_id": "7"})",
        R"({"id": "a", "conversation_id": 1e300})",
        R"([{"id": "a", "conversation_id": 7}])",
        R"("a")",
        "null",
    };
    for (const char *json : refused)
        EXPECT_EQ(GroupCallSummary::fromJson(Json::parse(json)), std::nullopt) << json;
}

TEST(GroupCallSummaryTest, AStarterOrLimitOfAnotherTypeIsAFormatError) {
    // These members are stricter than the conversation id: the string "7" there gives no summary,
    // while the string "5" as starter throws. A null starter or limit still counts as absent.
    const char *malformed[] = {
        R"({"id": "a", "conversation_id": 7, "starter_id": "5"})",
        R"({"id": "a", "conversation_id": 7, "max": true})",
        R"({"id": "a", "conversation_id": 7, "max": [8]})",
    };
    for (const char *json : malformed)
        EXPECT_THROW(GroupCallSummary::fromJson(Json::parse(json)), FormatException) << json;
}

TEST(GroupPeerTest, ANewPeerKnowsNothingYet) {
    const GroupPeer peer(17, nullptr, true);
    EXPECT_EQ(peer.userId, 17);
    EXPECT_TRUE(peer.offerer);
    EXPECT_FALSE(peer.answered);
    EXPECT_EQ(peer.link, std::nullopt);
    EXPECT_FALSE(peer.wasConnected);
    EXPECT_FALSE(peer.muted);
    EXPECT_FALSE(peer.cameraKnown);
    EXPECT_FALSE(peer.camera);
    EXPECT_FALSE(peer.paused);
    EXPECT_FALSE(peer.ready.future().isFinished());
    EXPECT_FALSE(peer.restartTimer.active());
    EXPECT_FALSE(peer.dropTimer.active());
}

// A signalling job as the controller queues it: it waits for the link attempt first.
QCoro::Task<> signallingJob(GroupPeer &peer, std::vector<int> &ran, int tag) {
    // The future is taken before the suspension and peer is not touched after it. ran is held by
    // reference and must outlive the job.
    auto ready = peer.ready.future();
    co_await ready;
    ran.push_back(tag);
}

TEST(GroupPeerTest, SignallingJobsWaitUntilReadyAndRunInOrder) {
    GroupPeer peer(17, nullptr, false);
    std::vector<int> ran;
    auto first = peer.queue.append([&] { return signallingJob(peer, ran, 1); });
    auto second = peer.queue.append([&] { return signallingJob(peer, ran, 2); });
    // This wait is meant to time out: both jobs are queued, and neither may run while ready is
    // unfinished.
    EXPECT_FALSE(waitUntil([&] { return !ran.empty(); }, 100ms));

    // A single finish() lets both jobs go, and the tags must come out in the order of appending.
    peer.ready.finish();
    EXPECT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // Once ready, later jobs run without waiting.
    runTask(peer.queue.append([&] { return signallingJob(peer, ran, 3); }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(GroupPeerTest, RemovingAPeerReleasesTheJobsWaitingForIt) {
    auto peer = std::make_unique<GroupPeer>(17, nullptr, true);
    bool released = false;
    auto ready = peer->ready.future();
    // The lambda captures nothing because its closure is gone after this statement, while the
    // coroutine is still suspended. Parameters live on in the coroutine's own frame.
    auto waiting = [](QFuture<void> ready, bool &released) -> QCoro::Task<> {
        co_await ready;
        released = true;
    }(ready, released);
    // Nothing calls finish() here: destroying the peer, and ready with it, must complete the
    // future, or a job waiting for a removed participant would stay suspended.
    peer.reset();
    EXPECT_TRUE(waitUntil([&] { return released; }));
}

TEST(GroupPeerTest, CancelTimersStopsBothPendingTimers) {
    // Declared before peer, so that the peer and the timers it holds are destroyed while the clock
    // still exists.
    FakeClock clock;
    GroupPeer peer(17, nullptr, true);
    peer.cancelTimers();  // nothing to cancel
    EXPECT_FALSE(peer.restartTimer.active());
    EXPECT_FALSE(peer.dropTimer.active());

    int fired = 0;
    peer.restartTimer = clock.singleShot(3s, [&] { ++fired; });
    peer.dropTimer = clock.singleShot(30s, [&] { ++fired; });
    ASSERT_TRUE(peer.restartTimer.active());
    peer.cancelTimers();
    EXPECT_FALSE(peer.restartTimer.active());
    EXPECT_FALSE(peer.dropTimer.active());
    // 60 s lies beyond both deadlines, 3 s and 30 s, so a timer that only looked inactive would
    // fire here.
    clock.advance(60s);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
