#include "state/send_turns.h"

#include <QCoreApplication>
#include <QMetaObject>

SendTurns::Turn &SendTurns::Turn::operator=(Turn &&other) noexcept {
    if (this != &other) {
        release();
        _gate = std::move(other._gate);
    }
    return *this;
}

void SendTurns::Turn::release() {
    const std::shared_ptr<Gate> gate = std::exchange(_gate, nullptr);
    if (!gate || gate->open)
        return;
    gate->open = true;
    // Resumed from the event loop, so that a long line never nests its
    // resumptions on one stack.
    for (const std::coroutine_handle<> waiter : std::exchange(gate->waiters, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

std::pair<SendTurns::Turn, SendTurns::Waiter> SendTurns::take() {
    auto gate = std::make_shared<Gate>();
    Waiter waiter(std::exchange(_last, gate));
    return {Turn(std::move(gate)), std::move(waiter)};
}
