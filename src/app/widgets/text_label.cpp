/*
 * Builds a parentless label with the font and colour of the theme current at the call; the caller
 * must give it an owner.
 */
#include "widgets/text_label.h"

#include <QLabel>

QLabel *plainTextLabel(const QString &text, toolkit::TextStyle style, toolkit::ColorRole color) {
    const toolkit::Theme &theme = toolkit::Theme::current();
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(theme.font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme.color(color));
    label->setPalette(palette);
    return label;
}
