/*
 * Rounds up in a cascade and picks the first unit that fits: 61000 ms is 61 s, so "2 min"; 3541 s
 * becomes 60 minutes, so "1 h".
 */
#include "screens/lock/wait_text.h"

namespace {

qint64 divideUp(qint64 value, qint64 divisor) { return (value + divisor - 1) / divisor; }

} // namespace

QString waitText(std::chrono::milliseconds left) {
    const qint64 seconds = divideUp(std::max<qint64>(left.count(), 0), 1000);
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" s");
    const qint64 minutes = divideUp(seconds, 60);
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    return QString::number(divideUp(minutes, 60)) + QStringLiteral(" h");
}
