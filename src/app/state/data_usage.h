#pragma once

#include "api/clock.h"

#include <QDateTime>

#include <array>
#include <functional>

class Preferences;

// Kinds of traffic, in the order the counters are kept and stored.
enum class DataKind { messages, media, calls };

// Bytes this device sent and received, by kind of traffic, since a start date
// that the user can reset. Once attached to the preferences store, changes are
// written at most 20 seconds after they happen, and at once on flush or reset.
class DataUsage {
public:
    // Amounts of one change; name them: add(kind, {.received = n}).
    struct Amount {
        qint64 sent = 0;
        qint64 received = 0;
    };

    explicit DataUsage(Clock &clock = Clock::system());
    DataUsage(const DataUsage &) = delete;
    DataUsage &operator=(const DataUsage &) = delete;

    // The counters of the process.
    static DataUsage &instance();

    // Counts a change. Nothing happens when both amounts are 0 or less.
    void add(DataKind kind, Amount amount);
    // Adds the stored counters to the ones in memory and keeps the store for
    // later writes. The store must outlive this object's writes.
    void attach(Preferences &preferences);
    // Writes a pending change to that store and keeps no more of it: called
    // before the store goes. Counting goes on in memory.
    void detach(const Preferences &preferences);
    // Writes a pending change at once.
    void flush();
    // Sets every counter to 0 and the start date to now, and writes at once.
    void reset();

    qint64 sent(DataKind kind) const { return _sent[index(kind)]; }
    qint64 received(DataKind kind) const { return _received[index(kind)]; }
    QDateTime since() const { return _since; }

    // The one listener, told after every change.
    std::function<void()> onChange;

private:
    static constexpr std::size_t index(DataKind kind) { return static_cast<std::size_t>(kind); }
    void _write();
    void _readStored();

    Clock &_clock;
    Preferences *_preferences = nullptr;
    std::array<qint64, 3> _sent{};
    std::array<qint64, 3> _received{};
    QDateTime _since;
    TimerHandle _writeTimer;
};
