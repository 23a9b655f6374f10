#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace toolkit {
class Theme;
}

// The figures of the service status page, without any screen.

// The middle of the round-trip times; for an even count the mean of the two
// middle ones, rounded half away from zero. None without samples.
std::optional<int> medianOf(const QList<int> &samples);

// The verdict on a median: its text key and whether it is slow (amber) or
// quick (green). None without a median.
struct LatencyQuality {
    QString key;
    bool slow = false;
};
std::optional<LatencyQuality> qualityOf(std::optional<int> median);

// The colour of a status text: green for "ok", amber for "warn" and
// "degraded", the error colour for anything else.
QColor statusColor(const QString &status, const toolkit::Theme &theme);
// The amber of a degraded state.
QColor statusAmber(const toolkit::Theme &theme);

// `ink`, or the same hue darker on a light fill (lighter on a dark one), so
// that it reaches the contrast ratio against the fill.
QColor legibleOn(const QColor &ink, const QColor &fill, double ratio);
