#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

class QWidget;

// One run of text as a widget's paint event drew it, in the root widget's
// coordinates.
struct DrawnText {
    QPointer<QWidget> widget;  // the widget whose paint event drew it
    QString text;
    QFont font;
    QColor color;              // the pen it was drawn with
    QRectF ink;                // the glyphs' tight bounds
    QRectF shown;              // the part of `ink` the clip let through
};

// Paints `root` and everything visible under it once more, on a device that
// keeps only what text was drawn, where, in which colour and under which clip.
// It sees every text drawn with a QPainter, whether by a stock widget or by a
// custom-painted one, so painted widgets need no cooperation of their own.
QList<DrawnText> drawnTexts(QWidget *root);
