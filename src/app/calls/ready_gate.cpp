/*
 * Opens the gate once; later calls do nothing.
 */
#include "calls/ready_gate.h"

#include <utility>

void ReadyGate::open() {
    if (_open)
        return;
    _open = true;
    // The waiters are moved out first, so the loop no longer touches the gate, even when a resumed
    // coroutine destroys it.
    for (const auto waiter : std::exchange(_waiters, {}))
        waiter.resume();
}
