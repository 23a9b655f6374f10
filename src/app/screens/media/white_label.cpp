/*
 * Builds a label whose text is taken literally, so markup in it is shown as typed, and whose white
 * text gets its opacity from the colour's alpha.
 */
#include "screens/media/white_label.h"

#include <QLabel>

QLabel *whiteLabel(QWidget *parent, int pixels, int weight, qreal opacity) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    QColor colour(Qt::white);
    colour.setAlphaF(opacity);
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
