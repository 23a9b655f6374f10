/*
 * Lays a short text out in a pill that fits it and paints the pill, an optional leading icon and
 * the text. heightForWidth works out the whole geometry and keeps it for one width. paint calls it
 * first, while hitAt and items only read the pill it left behind, so they need a measure before
 * them.
 */
#include "screens/chat/painted/centred_chip.h"

#include "toolkit/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

CentredChip::CentredChip(QString text, CentredChipLook look, ChatRowHit hit)
    : _text(std::move(text)), _look(std::move(look)), _hit(std::move(hit)) {}

int CentredChip::iconRoom() const { return _look.icon.isEmpty() ? 0 : _look.iconSize + _look.iconGap; }

int CentredChip::heightForWidth(int width) {
    // The width alone is enough as a key, since text and look do not change after construction.
    if (width == _width)
        return _height;
    _width = width;
    // At least 1, so that margins wider than the row do not give a zero or negative line width.
    const int available = std::max(1, width - _look.outside.left() - _look.outside.right() - _look.inside.left() -
                                          _look.inside.right() - iconRoom());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _block.setText(_text, _look.font, option);
    const qreal y = _block.layOut(available);
    const qreal widest = _block.widestLine();
    // With an icon, the content is at least as high as the icon.
    _textSize = QSizeF(std::ceil(widest), std::ceil(std::max<qreal>(y, iconRoom() ? _look.iconSize : 0)));

    const qreal pillWidth = _textSize.width() + iconRoom() + _look.inside.left() + _look.inside.right();
    const qreal pillHeight = _textSize.height() + _look.inside.top() + _look.inside.bottom();
    // Centres the pill between the outside margins: width 400, margins of 24 and a pill of 100
    // give 24 + (400 - 48 - 100) / 2 = 150.
    const qreal left = _look.outside.left() +
                       (width - _look.outside.left() - _look.outside.right() - pillWidth) / 2;
    _pill = QRectF(std::round(left), _look.outside.top(), pillWidth, pillHeight);
    _height = static_cast<int>(std::ceil(pillHeight)) + _look.outside.top() + _look.outside.bottom();
    return _height;
}

void CentredChip::paint(QPainter &painter, const QRect &rect) {
    heightForWidth(rect.width());
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    if (_look.pill) {
        QPainterPath path;
        path.addRoundedRect(_pill, _look.radius, _look.radius);
        painter.fillPath(path, *_look.pill);
    }
    const QPointF content(_pill.left() + _look.inside.left(), _pill.top() + _look.inside.top());
    if (iconRoom()) {
        const QRectF icon(content.x(), content.y() + (_textSize.height() - _look.iconSize) / 2, _look.iconSize,
                          _look.iconSize);
        toolkit::paintIcon(painter, icon, _look.icon, _look.iconColor);
    }
    // Lines are centred in the widest line's width.
    const QTextLayout &layout = _block.layout();
    // Takes back the room left of the centred text: a line set 300 wide around a text of 80 moves
    // the origin 110 to the left.
    const qreal textLeft = content.x() + iconRoom() - (layout.lineCount() ? layout.lineAt(0).width() - _textSize.width() : 0) / 2;
    painter.setPen(_look.textColor);
    const qreal textTop = content.y() + (_textSize.height() - layout.boundingRect().height()) / 2;
    _block.draw(painter, QPointF(textLeft, textTop));
    painter.restore();
}

ChatRowHit CentredChip::hitAt(const QPoint &point) const {
    return _pill.contains(point) ? _hit : ChatRowHit{};
}

QList<ChatRowItem> CentredChip::items() const {
    // Without a hit there is nothing to activate, so the chip is no item.
    if (_hit.isEmpty())
        return {};
    return {{_pill.toAlignedRect(), _hit, _text}};
}
