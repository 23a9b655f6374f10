/*
 * Counts traffic in memory and saves the totals as one JSON value in the preferences. add() raises
 * the counters and starts a timer, whose end writes all of them together; flush() and reset()
 * reach the same _write() sooner. attach() adds the stored totals to those in memory, so attaching
 * the same store twice would count them twice.
 */
#include "state/data_usage.h"

#include "api/json.h"
#include "api/json_read.h"
#include "storage/preferences.h"

#include <chrono>
#include <stdexcept>

namespace {

const QString preferenceKey = QStringLiteral("data_usage");
constexpr std::chrono::seconds writeDelay(20);
// The names are member names in the stored JSON: after a renaming, counters saved under the old
// name would read as 0.
constexpr std::array<std::pair<DataKind, const char *>, 3> kindNames{{
    {DataKind::messages, "messages"},
    {DataKind::media, "media"},
    {DataKind::calls, "calls"},
}};

// The member of a stored object, or none when it is absent or null. Anything
// but an object throws, which ends the reading of the stored counters.
const Json *storedMember(const Json &object, const char *name) {
    if (!object.is_object())
        throw std::invalid_argument("data usage: not an object");
    return member(object, name);
}

qint64 integer(const Json *value) {
    if (!value)
        return 0;
    if (!value->is_number_integer())
        throw std::invalid_argument("data usage: not an integer");
    return value->get<qint64>();
}

} // namespace

DataUsage::DataUsage(Clock &clock) : _clock(clock), _since(clock.now()) {}

DataUsage &DataUsage::instance() {
    static DataUsage usage;
    return usage;
}

void DataUsage::add(DataKind kind, Amount amount) {
    if (amount.sent <= 0 && amount.received <= 0)
        return;
    _sent[index(kind)] += amount.sent;
    _received[index(kind)] += amount.received;
    // A running timer is left alone, so steady traffic cannot keep postponing the write: changes
    // at 0 s and 15 s both go out at 20 s.
    if (_preferences && !_writeTimer.active())
        _writeTimer = _clock.singleShot(writeDelay, [this] { _write(); });
    if (onChange)
        onChange();
}

void DataUsage::attach(Preferences &preferences) {
    // Set before the reading, which uses it, and kept when the reading fails, so the next write
    // replaces a damaged value.
    _preferences = &preferences;
    try {
        _readStored();
    } catch (const std::exception &) {
        // A damaged value is ignored; what was added before the damage stays.
    }
}

void DataUsage::_readStored() {
    const auto stored = parseJson(_preferences->getString(preferenceKey).value_or(QStringLiteral("{}")).toUtf8());
    const Json *sent = storedMember(stored, "sent");
    const Json *received = storedMember(stored, "received");
    for (const auto &[kind, name] : kindNames) {
        // Added, not assigned, so traffic counted before attach() survives: 100 in memory and 900
        // stored give 1000.
        _sent[index(kind)] += integer(sent ? storedMember(*sent, name) : nullptr);
        _received[index(kind)] += integer(received ? storedMember(*received, name) : nullptr);
    }
    if (const Json *since = storedMember(stored, "since"))
        _since = QDateTime::fromMSecsSinceEpoch(integer(since));
}

void DataUsage::detach(const Preferences &preferences) {
    if (_preferences != &preferences)
        return;
    // Must come before the pointer is cleared, since _write() does nothing without a store.
    flush();
    _preferences = nullptr;
}

void DataUsage::flush() {
    // A running timer is the mark of an unsaved change.
    if (_writeTimer.active())
        _write();
}

void DataUsage::reset() {
    _sent.fill(0);
    _received.fill(0);
    _since = _clock.now();
    _write();
    if (onChange)
        onChange();
}

void DataUsage::_write() {
    // Cancelled first, so that a write made early by flush() or reset() is not repeated when the
    // time is up.
    _writeTimer.cancel();
    if (!_preferences)
        return;
    Json sent = Json::object();
    Json received = Json::object();
    for (const auto &[kind, name] : kindNames) {
        sent[name] = _sent[index(kind)];
        received[name] = _received[index(kind)];
    }
    Json stored = Json::object();
    stored["sent"] = std::move(sent);
    stored["received"] = std::move(received);
    stored["since"] = _since.toMSecsSinceEpoch();
    _preferences->setString(preferenceKey, QString::fromUtf8(dumpJson(stored)));
    _preferences->sync();
}
