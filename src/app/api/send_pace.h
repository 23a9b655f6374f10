#pragma once

#include "api/clock.h"
#include "api/json_fwd.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// Paces sends that the service may answer "too_fast". A send that passes
// returns at once; one answered "too_fast" is queued and retried after the
// wait the service asked for (within bounds), in the order of the run calls,
// until it passes, fails otherwise, or uses up its patience. While the queue
// is not empty, new sends join it instead of overtaking it.
//
// The pacer may be destroyed while sends are under way: queued sends then fail
// as after clear, and sends being tried directly run to their end.
class SendPace {
public:
    // Performs the request once; called again for every retry.
    using Send = std::function<QCoro::Task<Json>()>;
    // True when the send was queued; false when a queued send ended, either way.
    using WaitHandler = std::function<void(bool waiting)>;

    explicit SendPace(Clock::Duration patience = std::chrono::seconds(180), Clock &clock = Clock::system());
    ~SendPace();
    SendPace(const SendPace &) = delete;
    SendPace &operator=(const SendPace &) = delete;

    // The send's result; raises what the send finally raised, or, when the
    // patience ran out before any answer but "too_fast", that last answer.
    QCoro::Task<Json> run(Send send, WaitHandler onWait = {});
    // Fails every queued send with 401 "unauthorized", and makes sends being
    // tried directly fail rather than queue when they come back "too_fast".
    void clear();

private:
    class State;
    std::shared_ptr<State> _state;
};
