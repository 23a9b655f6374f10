#include <cstdlib>
#include <ctime>

// Dates are held and written in UTC and shown in local time: run the record
// tests in a zone three hours ahead of UTC, so that the two can never be confused.
namespace {
const bool localZoneSet = [] {
    setenv("TZ", "VLM-3", 1);
    tzset();
    return true;
}();
}  // namespace
