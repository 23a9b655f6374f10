/*
 * Steers the number of parallel downloads by each result: a failure halves it, a slow fetch takes
 * one off, a fast one adds one.
 */
#include "state/fill_pace.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t largeFile = 1048576;
constexpr double slowRate = 262144;   // bytes per second, for large files
constexpr double fastRate = 2097152;  // bytes per second

} // namespace

FillPace::FillPace(int allowed) : _allowed(std::clamp(allowed, least, most)) {}

void FillPace::done(bool ok, std::int64_t bytes, std::chrono::microseconds elapsed) {
    if (!ok) {
        _allowed = std::clamp(_allowed / 2, least, most);
        return;
    }
    const double seconds = static_cast<double>(elapsed.count()) / 1'000'000.0;
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : std::numeric_limits<double>::infinity();
    // Large files are judged by rate, small ones by time: 4,000,000 bytes in 5 s is not slow,
    // 500,000 bytes in 5 s is.
    const bool slow = bytes > largeFile ? rate < slowRate : elapsed > slowAfter;
    const bool fast = elapsed <= fastWithin || rate >= fastRate;
    if (slow)
        --_allowed;
    else if (fast)
        ++_allowed;
    _allowed = std::clamp(_allowed, least, most);
}
