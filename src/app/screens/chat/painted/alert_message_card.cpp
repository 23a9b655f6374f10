/*
 * Draws an administrative alert as a card with a coloured bar, an icon, a title, an optional body
 * and link, and the time. The constructor parses the alert and prepares the text blocks;
 * heightForWidth places them and stores the card and link areas, which painting, hit tests and the
 * item list then read. Painting runs the layout for its own width first, whereas the hit test and
 * the item list rely on an earlier layout. A message without a parsed alert takes no height and
 * answers empty.
 */
#include "screens/chat/painted/alert_message_card.h"

#include "l10n/languages.h"
#include "screens/chat/painted/paint_context.h"
#include "screens/chat/painted/text_block.h"
#include "toolkit/icons.h"
#include "widgets/common.h"
#include "widgets/formatters.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

using toolkit::ColorRole;
using toolkit::TextStyle;

constexpr qreal maxCardWidth = 560;
constexpr qreal startGap = 10;
constexpr qreal endGap = 48;
constexpr qreal verticalGap = 4;
constexpr qreal radius = 14;
constexpr qreal barWidth = 4;
constexpr qreal sidePadding = 12;
constexpr qreal topPadding = 10;
constexpr qreal bottomPadding = 6;
constexpr qreal iconSize = 20;
constexpr qreal iconGap = 8;

}  // namespace

// One piece of text with its look and its place. The box is measured from the card's top, and its
// left edge stays 0, because the caller picks the x when drawing.
struct AlertMessageCard::Block {
    QString text;
    QFont font;
    QColor color;
    Qt::Alignment alignment = Qt::AlignLeft;
    TextBlock block;
    QRectF box;
};

AlertLook alertLook(const AdminAlert &alert, const toolkit::Theme &theme) {
    const QColor warning = QColor::fromRgba(0xFFD9822B);
    // The state comes before the kind: a recovered failover gets the check mark, not the swap
    // icon.
    if (alert.state == u"alert")
        return {alert.kind == u"failover" ? QStringLiteral("swap_horiz") : QStringLiteral("warning"), warning};
    if (alert.state == u"recovered")
        return {QStringLiteral("check_circle"), e2eeGreen(theme)};
    const QColor info = QColor::fromRgba(theme.dark() ? 0xFF6AA8E8 : 0xFF1B6FB5);
    if (alert.kind == u"report")
        return {QStringLiteral("flag"), info};
    if (alert.kind == u"welcome")
        return {QStringLiteral("dns"), info};
    return {QStringLiteral("info"), info};
}

AlertMessageCard::AlertMessageCard(const Message &message, const ChatPieceContext &context)
    : _alert(message.alert(l10n::languageOf(context.locale))), _theme(context.theme),
      _time(formatTime(context.locale, message.createdAt)) {
    if (!_alert)
        return;
    _look = alertLook(*_alert, _theme);
    QFont titleFont = context.font(TextStyle::labelLarge);
    titleFont.setBold(true);
    const QColor onSurface = _theme.color(ColorRole::onSurface);
    _title.reset(new Block{_alert->title, titleFont, onSurface});
    if (!_alert->body.isEmpty()) {
        const QString bodyText = _alert->bodyText();
        if (!bodyText.isEmpty())
            _body.reset(new Block{bodyText, context.font(TextStyle::bodyMedium), onSurface});
        if (const auto link = _alert->link()) {
            QFont linkFont = context.font(TextStyle::bodyMedium);
            linkFont.setUnderline(true);
            _link.reset(new Block{*link, linkFont, _theme.color(ColorRole::primary)});
        }
    }
    _timeBlock.reset(new Block{_time, context.font(TextStyle::bodySmall),
                               _theme.color(ColorRole::onSurfaceVariant), Qt::AlignRight});
}

// Defined here because deleting the blocks needs the full Block type.
AlertMessageCard::~AlertMessageCard() = default;

qreal AlertMessageCard::layOutBlock(Block &block, qreal top, qreal width) {
    // Absolute alignment stops right-to-left text from swapping sides, which keeps the link at the
    // left edge that its tap area assumes.
    QTextOption option(block.alignment | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    block.block.setText(block.text, block.font, option);
    const qreal y = block.block.layOut(width);
    block.box = QRectF(0, top, width, std::ceil(y));
    return top + block.box.height();
}

int AlertMessageCard::heightForWidth(int width) {
    if (!_alert)
        return 0;
    // The texts are fixed at construction, so the width alone decides the layout.
    if (width == _width)
        return _height;
    _width = width;
    // A row 400 wide gives a card of 400 - 10 - 48 = 342, a content width of 314 and a title width
    // of 286. The floor of 120 keeps these widths positive in a very narrow row.
    const qreal cardWidth = std::max<qreal>(120, std::min(maxCardWidth, width - startGap - endGap));
    const qreal contentWidth = cardWidth - barWidth - 2 * sidePadding;
    const qreal titleWidth = contentWidth - iconSize - iconGap;
    qreal y = topPadding;
    y = std::max(layOutBlock(*_title, y, titleWidth), y + iconSize);
    if (_body || _link)
        y += 6;
    if (_body)
        y = layOutBlock(*_body, y, contentWidth);
    if (_link)
        y = layOutBlock(*_link, y, contentWidth);
    y = layOutBlock(*_timeBlock, y + 2, contentWidth) + bottomPadding;
    _card = QRectF(startGap, verticalGap, cardWidth, std::ceil(y));
    _height = static_cast<int>(_card.height() + 2 * verticalGap);
    const qreal left = _card.left() + barWidth + sidePadding;
    // A single line is tappable just as far as its text reaches; a wrapped link takes the full
    // content width.
    _linkRect = _link ? QRectF(left, _card.top() + _link->box.top(),
                               _link->block.layout().lineCount() > 1 ? contentWidth : _link->block.widestLine(),
                               _link->box.height())
                      : QRectF();
    return _height;
}

void AlertMessageCard::paint(QPainter &painter, const QRect &rect) {
    if (heightForWidth(rect.width()) == 0)
        return;
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(_card, radius, radius);
    painter.fillPath(card, _theme.color(ColorRole::surfaceContainerHigh));
    painter.save();
    // Clips the square bar to the card's rounded corners; the inner restore lifts the clip before
    // the texts are drawn.
    painter.setClipPath(card);
    painter.fillRect(QRectF(_card.left(), _card.top(), barWidth, _card.height()), _look.color);
    painter.restore();

    const qreal left = _card.left() + barWidth + sidePadding;
    toolkit::paintIcon(painter, QRectF(left, _card.top() + topPadding, iconSize, iconSize), _look.icon, _look.color);
    const auto draw = [&](const Block *block, qreal x) {
        if (!block)
            return;
        painter.setPen(block->color);
        block->block.draw(painter, QPointF(x, _card.top() + block->box.top()));
    };
    draw(_title.get(), left + iconSize + iconGap);
    draw(_body.get(), left);
    draw(_link.get(), left);
    draw(_timeBlock.get(), left);
    painter.restore();
}

ChatRowHit AlertMessageCard::hitAt(const QPoint &point) const {
    if (!_alert || !_card.contains(point))
        return {};
    if (_link && _linkRect.contains(point))
        return {QStringLiteral("link"), _link->text};
    return {QStringLiteral("alert-actions"), {}};
}

QList<ChatRowItem> AlertMessageCard::items() const {
    if (!_alert || !_link)
        return {};
    // Rounded outwards to whole pixels, so no part of the link falls outside its item.
    return {{_linkRect.toAlignedRect(), {QStringLiteral("link"), _link->text}, _link->text}};
}

QString AlertMessageCard::accessibleText() const {
    if (!_alert)
        return {};
    QStringList parts{_alert->title};
    if (_body)
        parts.append(_body->text);
    if (_link)
        parts.append(_link->text);
    parts.append(_time);
    // An empty title or time would leave a blank line.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\n"));
}
