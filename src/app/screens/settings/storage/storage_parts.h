#pragma once

#include <QColor>
#include <QLayout>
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

// Items in lines that wrap: 16 apart within a line, 6 between lines.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
};

// One amount of a legend: the mark, the label followed by two spaces, and the muted amount.
QWidget *amountItem(QWidget *mark, const QString &label, const QString &amount);
// A small icon in a colour.
QLabel *smallIcon(const QString &name, const QColor &color, int size = 16);
// A round dot 10 wide.
QWidget *colorDot(const QColor &color);
// The thin bar of work in progress, named for screen readers.
QProgressBar *thinProgress(const QString &accessibleName);
