/*
 * Picks the system clock, or one moved by whole days when a valid date is set.
 */
#include "e2e_clock.h"

#include "api/clock.h"

#include <QDate>

namespace {

// The system clock's timers with its calendar moved by whole days.
class DayShiftedClock final : public SystemClock {
public:
    explicit DayShiftedClock(qint64 shiftDays) : _shiftDays(shiftDays) {}

    QDateTime now() const override { return SystemClock::now().addDays(_shiftDays); }
    QDateTime nowUtc() const override { return now().toUTC(); }

private:
    qint64 _shiftDays;
};

} // namespace

Clock &e2eClock() {
    const QDate today = QDate::fromString(qEnvironmentVariable("VELMORA_E2E_TODAY"), Qt::ISODate);
    if (!today.isValid())
        return Clock::system();
    // Worked out once, on the first call that gets here: from the 10th to the 12th gives 2, and
    // midnight still passes normally.
    static DayShiftedClock clock(QDate::currentDate().daysTo(today));
    return clock;
}
