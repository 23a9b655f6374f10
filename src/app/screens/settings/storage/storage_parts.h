#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QProgressBar;

// Small views that the storage pages share.

// A stacked bar 12 high with round ends on the highest surface-container
// colour: each segment at its share of the scale (see usageBarWidths).
class StorageBar : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        double value = 0;
        QColor color;
    };
    StorageBar(QList<Segment> segments, double scale, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {120, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Segment> _segments;
    double _scale;
};

// One amount of a legend: the mark, the label followed by two spaces, and the muted amount.
QWidget *amountItem(QWidget *mark, const QString &label, const QString &amount);
// A small icon in a colour.
QLabel *smallIcon(const QString &name, const QColor &color, int size = 16);
// A round dot 10 wide.
QWidget *colorDot(const QColor &color);
// The thin bar of work in progress, named for screen readers.
QProgressBar *thinProgress(const QString &accessibleName);
