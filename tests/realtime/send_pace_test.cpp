// The send pacer's waits, order and give-up rules, on virtual time.
#include "api/api_exception.h"
#include "api/send_pace.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One answer of the scripted service to one attempt.
struct Answer {
    enum Kind { accept, tooFast, fail, hang } kind = accept;
    std::optional<std::chrono::seconds> retryAfter;
    QString message;
};

Answer tooFast(std::optional<std::chrono::seconds> retryAfter = std::nullopt, QString message = {}) {
    return {Answer::tooFast, retryAfter, std::move(message)};
}

// Holds a hanging attempt until it is given the answer to come back with.
class Held {
public:
    // The awaiter refers back here: g++ 12 copies an awaitable that is awaited as an lvalue.
    auto operator co_await() {
        struct Awaiter {
            Held &held;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> attempt) { held._attempt = attempt; }
            Answer await_resume() { return held._answer; }
        };
        return Awaiter{*this};
    }
    bool waiting() const { return bool(_attempt); }
    void release(Answer answer) {
        _answer = std::move(answer);
        std::exchange(_attempt, {}).resume();
    }

private:
    std::coroutine_handle<> _attempt;
    Answer _answer;
};

// Plays the service: answers each send's attempts from a script (accepted
// when the script is used up) and logs when each attempt arrived.
class ScriptedService {
public:
    explicit ScriptedService(FakeClock &clock) : _clock(clock) {}

    void script(int send, std::vector<Answer> answers) { _scripts[send].assign(answers.begin(), answers.end()); }
    SendPace::Send send(int tag) {
        return [this, tag] { return attempt(tag); };
    }
    Held &held(int send) { return _held[send]; }

    // (send, seconds since the start) of every attempt.
    std::vector<std::pair<int, double>> attempts;

private:
    QCoro::Task<Json> attempt(int tag) {
        attempts.emplace_back(tag, _clock.monotonicMs() / 1000.0);
        auto &script = _scripts[tag];
        Answer answer;
        if (!script.empty()) {
            answer = script.front();
            script.pop_front();
        }
        if (answer.kind == Answer::hang)
            answer = co_await _held[tag];
        switch (answer.kind) {
        case Answer::tooFast:
            throw ApiException(429, QStringLiteral("too_fast"), answer.message, answer.retryAfter);
        case Answer::fail:
            throw ApiException(400, QStringLiteral("bad_request"), answer.message);
        default:
            co_return Json{{"sent", tag}};
        }
    }

    FakeClock &_clock;
    std::map<int, std::deque<Answer>> _scripts;
    std::map<int, Held> _held;
};

// What one run call came back with, and what it told its onWait.
struct Outcome {
    bool done = false;
    std::optional<Json> result;
    std::optional<ApiException> error;
    std::vector<bool> waits;
};

QCoro::Task<> collect(QCoro::Task<Json> task, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->result = co_await std::move(task);
    } catch (const ApiException &error) {
        outcome->error = error;
    }
    outcome->done = true;
}

class SendPaceTest : public ::testing::Test {
protected:
    std::shared_ptr<Outcome> run(SendPace &pace, int tag) {
        auto outcome = std::make_shared<Outcome>();
        collect(pace.run(service.send(tag), [outcome](bool waiting) { outcome->waits.push_back(waiting); }), outcome);
        return outcome;
    }

    FakeClock clock;
    ScriptedService service{clock};
    SendPace pace{180s, clock};
};

using Attempts = std::vector<std::pair<int, double>>;

TEST_F(SendPaceTest, ASendThatPassesReturnsAtOnce) {
    const auto outcome = run(pace, 1);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->result, (Json{{"sent", 1}}));
    EXPECT_TRUE(outcome->waits.empty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(SendPaceTest, OtherFailuresReachTheCallerAtOnce) {
    service.script(1, {{Answer::fail, std::nullopt, QStringLiteral("no")}});
    const auto outcome = run(pace, 1);
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->error, QStringLiteral("bad_request"));
    EXPECT_TRUE(outcome->waits.empty());

    // A failure on a retry ends the send with that failure.
    service.script(2, {tooFast(), {Answer::fail}});
    const auto retried = run(pace, 2);
    clock.advance(4s);
    ASSERT_TRUE(retried->done);
    EXPECT_EQ(retried->error->error, QStringLiteral("bad_request"));
    EXPECT_EQ(retried->waits, (std::vector<bool>{true, false}));
}

TEST_F(SendPaceTest, WaitsWhatTheServiceAskedWithinBounds) {
    struct Case {
        std::optional<std::chrono::seconds> retryAfter;
        double retriedAt;
    };
    for (const auto &item : {Case{std::nullopt, 4}, Case{0s, 0.5}, Case{7s, 7}, Case{120s, 60}}) {
        SCOPED_TRACE(item.retriedAt);
        ScriptedService fresh(clock);
        SendPace pacer(180s, clock);
        fresh.script(1, {tooFast(item.retryAfter)});
        auto outcome = std::make_shared<Outcome>();
        const auto start = clock.monotonicMs() / 1000.0;
        collect(pacer.run(fresh.send(1), [outcome](bool waiting) { outcome->waits.push_back(waiting); }), outcome);
        EXPECT_EQ(outcome->waits, std::vector<bool>{true});
        clock.advance(Clock::Duration(static_cast<qint64>(item.retriedAt * 1000) - 1));
        EXPECT_FALSE(outcome->done);
        clock.advance(1ms);
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->result, (Json{{"sent", 1}}));
        EXPECT_EQ(outcome->waits, (std::vector<bool>{true, false}));
        ASSERT_EQ(fresh.attempts.size(), 2u);
        EXPECT_DOUBLE_EQ(fresh.attempts[1].second - start, item.retriedAt);
    }
}

TEST_F(SendPaceTest, GivesUpWithTheLastAnswerOnceThePatienceIsSpent) {
    struct Case {
        Clock::Duration patience;
        std::vector<double> retriedAt;
    };
    for (const auto &item : {Case{30s, {30}}, Case{180s, {60, 120, 180}}}) {
        SCOPED_TRACE(item.patience.count());
        ScriptedService fresh(clock);
        SendPace pacer(item.patience, clock);
        // Every attempt is answered "too_fast"; the last one to arrive is told apart.
        std::vector<Answer> answers(item.retriedAt.size(), tooFast(60s));
        answers.push_back(tooFast(60s, QStringLiteral("last answer")));
        fresh.script(1, answers);
        auto outcome = std::make_shared<Outcome>();
        const auto start = clock.monotonicMs() / 1000.0;
        collect(pacer.run(fresh.send(1), [outcome](bool waiting) { outcome->waits.push_back(waiting); }), outcome);
        clock.advance(1h);
        ASSERT_TRUE(outcome->done);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->status, 429);
        EXPECT_EQ(outcome->error->message, QStringLiteral("last answer"));
        EXPECT_EQ(outcome->error->retryAfter, 60s);
        std::vector<double> retries;
        for (std::size_t index = 1; index < fresh.attempts.size(); ++index)
            retries.push_back(fresh.attempts[index].second - start);
        EXPECT_EQ(retries, item.retriedAt);
        EXPECT_EQ(outcome->waits, (std::vector<bool>{true, false}));
    }
}

TEST_F(SendPaceTest, QueuedSendsKeepTheOrderOfTheirRunCalls) {
    // Both are answered "too_fast" while in flight, the later one first.
    service.script(1, {{Answer::hang}});
    service.script(2, {{Answer::hang}});
    const auto first = run(pace, 1);
    const auto second = run(pace, 2);
    service.held(2).release(tooFast(2s));
    service.held(1).release(tooFast(2s));
    clock.advance(1s);
    // A send made while the queue drains joins it, though the service would take it.
    const auto third = run(pace, 3);
    EXPECT_FALSE(third->done);
    clock.advance(1s);
    ASSERT_TRUE(first->done && second->done && third->done);
    EXPECT_EQ(service.attempts, (Attempts{{1, 0}, {2, 0}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(third->waits, (std::vector<bool>{true, false}));
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // The pacer is idle again: the next send goes straight out.
    const auto fourth = run(pace, 4);
    EXPECT_TRUE(fourth->done);
    EXPECT_TRUE(fourth->waits.empty());
}

TEST_F(SendPaceTest, TheQueueWaitsForEarlierDirectSendsAtMost15Seconds) {
    struct Case {
        const char *name;
        // How the earlier send comes back 5 seconds in; none: it hangs past the limit.
        std::optional<Answer> earlierAnswer;
        Attempts expected;
    };
    const std::vector<Case> cases = {
        {"accepted", Answer{}, {{1, 0}, {2, 0}, {2, 5}}},
        {"too fast: it goes first", tooFast(), {{1, 0}, {2, 0}, {1, 5}, {2, 5}}},
        {"hangs", std::nullopt, {{1, 0}, {2, 0}, {2, 15.5}}},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        FakeClock ownClock;
        ScriptedService fresh(ownClock);
        SendPace pacer(180s, ownClock);
        fresh.script(1, {{Answer::hang}});
        fresh.script(2, {tooFast(0s)});
        collect(pacer.run(fresh.send(1)), std::make_shared<Outcome>());
        auto later = std::make_shared<Outcome>();
        collect(pacer.run(fresh.send(2)), later);
        ownClock.advance(5s);
        if (item.earlierAnswer)
            fresh.held(1).release(*item.earlierAnswer);
        ownClock.advance(20s);
        ASSERT_TRUE(later->done);
        EXPECT_EQ(fresh.attempts, item.expected);
        if (fresh.held(1).waiting())
            fresh.held(1).release({});
    }
}

TEST_F(SendPaceTest, AQueuedSendToldTooFastStaysQueuedBehindAnEarlierOneThatCameBack) {
    // The earlier send hangs past the ordering wait; while the later one is
    // retried, the earlier one comes back "too_fast" and goes in front.
    service.script(1, {{Answer::hang}});
    service.script(2, {tooFast(0s), {Answer::hang}});
    const auto earlier = run(pace, 1);
    const auto later = run(pace, 2);
    clock.advance(16s);
    ASSERT_TRUE(service.held(2).waiting());
    service.held(1).release(tooFast(2s));
    service.held(2).release(tooFast(2s));
    EXPECT_FALSE(later->done);

    clock.advance(2s);
    ASSERT_TRUE(earlier->done && later->done);
    EXPECT_EQ(earlier->result, (Json{{"sent", 1}}));
    EXPECT_EQ(later->result, (Json{{"sent", 2}}));
    EXPECT_EQ(service.attempts, (Attempts{{1, 0}, {2, 0}, {2, 15.5}, {1, 18}, {2, 18}}));
}

TEST_F(SendPaceTest, ClearFailsQueuedSendsAndStopsTheLoop) {
    service.script(1, {tooFast(10s)});
    service.script(3, {{Answer::hang}});
    const auto first = run(pace, 1);
    const auto second = run(pace, 2);
    clock.advance(1s);
    pace.clear();
    for (const auto &outcome : {first, second}) {
        ASSERT_TRUE(outcome->done);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->status, 401);
        EXPECT_EQ(outcome->error->error, QStringLiteral("unauthorized"));
        EXPECT_TRUE(outcome->error->message.isEmpty());
        EXPECT_EQ(outcome->waits, (std::vector<bool>{true, false}));
    }
    clock.advance(1h);
    EXPECT_EQ(service.attempts, (Attempts{{1, 0}}));

    // A direct attempt that began before clear is not queued when it comes back "too_fast".
    const auto third = run(pace, 3);
    pace.clear();
    service.held(3).release(tooFast(1s));
    ASSERT_TRUE(third->done);
    EXPECT_EQ(third->error->error, QStringLiteral("too_fast"));
    EXPECT_TRUE(third->waits.empty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(SendPaceTest, DestroyingThePacerFailsQueuedSendsAndEndsTheLoop) {
    auto pacer = std::make_unique<SendPace>(180s, clock);
    service.script(1, {{Answer::hang}});
    service.script(2, {tooFast(30s)});
    const auto direct = run(*pacer, 1);
    const auto queued = run(*pacer, 2);
    pacer.reset();
    ASSERT_TRUE(queued->done);
    EXPECT_EQ(queued->error->status, 401);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // A send under way when the pacer went still ends normally.
    EXPECT_FALSE(direct->done);
    service.held(1).release({});
    ASSERT_TRUE(direct->done);
    EXPECT_EQ(direct->result, (Json{{"sent", 1}}));
}

} // namespace
