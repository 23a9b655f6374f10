#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QPainter;
class QRectF;

namespace toolkit {

// Whether a user-perceived character is an emoji (pictographs, flags, ZWJ and
// presentation-selector sequences).
bool isEmojiCluster(QStringView cluster);

// The ranges of a text to set in the colour emoji font. Naming that font in a
// family list instead would draw digits and "#" as emoji.
QList<QTextLayout::FormatRange> emojiRanges(const QString &text);

// Draws one line of text centred in a box, its emoji in colour.
void drawCentredText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color);

} // namespace toolkit
