#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// An icon centred on a disc of the same colour at 15 %.
class IconDisc : public QWidget {
    Q_OBJECT
public:
    IconDisc(const QString &icon, int iconSize, int radius, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    int _iconSize;
    QColor _color;
};

// One line of the key view: an icon in the primary colour, then the text.
QWidget *setupPoint(const QString &icon, const QString &text);

// One numbered step: the number in bold on a small primary disc, then the text.
QWidget *numberedStep(int number, const QString &text);

// A thin indeterminate progress bar.
QWidget *thinProgressBar();
