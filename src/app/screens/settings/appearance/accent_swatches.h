#pragma once

#include "state/accent_color.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

// The colour an accent's swatch shows: for salmon the primary colour of the
// dark scheme made from its seed, for the others the accent's own colour.
QColor buildAccentPreview(AccentColor accent);

// A round swatch 44 across: a disc of the accent's preview colour, with a
// ring and a check mark when it is the current accent. The control key is
// "accent-" and the accent's name; its accessible name and tooltip are its label.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(AccentColor accent, bool current, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    AccentColor _accent;
    bool _current;
};

// The six swatches in a row that wraps: 14 apart, wrapped rows 12 apart.
class AccentSwatches : public QWidget {
    Q_OBJECT
public:
    AccentSwatches(AccentColor current, const std::function<QString(AccentColor)> &labelOf,
                   std::function<void(AccentColor)> choose, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int perRow(int width) const;

    QList<ColorSwatch *> _swatches;
};
