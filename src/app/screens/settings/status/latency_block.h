#pragma once

#include <QColor>
#include <QList>
#include <QLocale>
#include <QWidget>

class QLabel;

// The small chart of round-trip times: a baseline, and once there are
// samples a line through up to 10 of them with a dot on the last.
class LatencyCurve : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPoints = 10;

    explicit LatencyCurve(QWidget *parent = nullptr);

    void setSamples(const QList<int> &samples, const QColor &line);
    // Where sample `index` of `samples` is drawn in a chart of that size.
    static QPointF pointOf(const QList<int> &samples, int index, QSizeF size);

    QSize sizeHint() const override { return {200, 48}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<int> _samples;
    QColor _line;
};

// The response-time block of the status page: the median of this check's
// samples with its verdict (or "measuring" while a check runs), the chart,
// the range of the samples, and whether the realtime link is up.
class LatencyBlock : public QWidget {
    Q_OBJECT
public:
    explicit LatencyBlock(const QLocale &locale, QWidget *parent = nullptr);

    void present(const QList<int> &samples, bool busy, bool connected);

private:
    QLocale _locale;
    QLabel *_median;
    QLabel *_quality;
    QLabel *_measuring;
    LatencyCurve *_curve;
    QLabel *_range;
    QLabel *_realtimeIcon;
    QLabel *_realtimeState;
};
