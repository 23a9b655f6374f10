#include "e2e_clock.h"

#include "api/clock.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <memory>

namespace {

class DayShiftedClock final : public Clock {
public:
    explicit DayShiftedClock(qint64 shiftDays) : _shiftDays(shiftDays) { _monotonic.start(); }

    QDateTime now() const override { return QDateTime::currentDateTime().addDays(_shiftDays); }
    std::int64_t monotonicMs() const override { return _monotonic.elapsed(); }

protected:
    void arm(std::uint64_t id, Duration delay) override {
        auto &timer = _running[id];
        if (!timer) {
            timer = std::make_unique<QTimer>();
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { fire(id); });
        }
        timer->start(delay);
    }

    void disarm(std::uint64_t id) override {
        if (auto node = _running.extract(id); !node.empty()) {
            node.mapped()->stop();
            node.mapped().release()->deleteLater();
        }
    }

private:
    qint64 _shiftDays;
    QElapsedTimer _monotonic;
    std::map<std::uint64_t, std::unique_ptr<QTimer>> _running;
};

} // namespace

Clock &e2eClock() {
    const QDate today = QDate::fromString(qEnvironmentVariable("VELMORA_E2E_TODAY"), Qt::ISODate);
    if (!today.isValid())
        return Clock::system();
    static DayShiftedClock clock(QDate::currentDate().daysTo(today));
    return clock;
}
