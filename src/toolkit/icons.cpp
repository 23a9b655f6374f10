/*
 * Draws icons as text in an icon font, whose ligatures turn a name into a glyph, either straight
 * onto a painter or into a QIcon.
 */
#include "icons.h"

#include <QPainter>
#include <QPixmap>

namespace toolkit {

QFont iconFont(int pixelSize) {
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    // Keeps Qt from taking characters this font lacks from another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintIcon(QPainter &painter, const QRectF &box, const QString &name, const QColor &color) {
    painter.save();
    painter.setFont(iconFont(static_cast<int>(std::min(box.width(), box.height()))));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, name);
    painter.restore();
}

QIcon icon(const QString &name, const QColor &color, int pixelSize) {
    // Twice the logical size for sharp output: 24 gives 48 by 48 device pixels, still painted in
    // 24 by 24 coordinates.
    QPixmap pixmap(pixelSize * 2, pixelSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, pixelSize, pixelSize), name, color);
    return QIcon(pixmap);
}

} // namespace toolkit
