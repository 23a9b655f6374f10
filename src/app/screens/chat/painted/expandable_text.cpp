/*
 * Lays a message text out with its links and search hits, cuts a long one to an excerpt, and
 * paints and hit-tests the result. A changed query or expansion only marks the layout stale; the
 * next heightForWidth rebuilds text, control, footer place and height together. paint calls it by
 * itself, while hitAt and items answer nothing until it has run. Link and hit ranges count in the
 * whole message text, so the excerpt has to be its beginning for them to fit the shown text.
 */
#include "screens/chat/painted/expandable_text.h"

#include "l10n/l10n.h"
#include "screens/chat/painted/paint_context.h"
#include "screens/chat/painted/text_excerpt.h"
#include "state/message_search.h"
#include "toolkit/icons.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal fadeHeight = 44;
// The alpha left at the bottom edge, 38 of 255 or about 15 %.
constexpr int fadeEndAlpha = 0x26;
constexpr int controlGap = 6;     // between the text and the separator line
constexpr int controlRow = 28;    // the control's touch area
constexpr int controlPadding = 6;
constexpr int arrowSize = 20;
constexpr int controlFontSize = 14;
const QColor hitBackground = QColor::fromRgba(0xFFFFD54F);

// The pixel size is fixed, so the control does not grow with the conversation's text scale.
QFont controlFont(const QFont &textFont) {
    QFont font = textFont;
    font.setPixelSize(controlFontSize);
    font.setBold(true);
    return font;
}

QString controlLabel(const QLocale &locale, bool whole) {
    return l10n::tr(locale, whole ? QStringLiteral("show_less") : QStringLiteral("read_more"));
}

// Where a range of a laid-out text lies: the box around its parts on every line it spans.
QRect rangeBox(const QTextLayout &layout, qsizetype start, qsizetype end) {
    QRectF box;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Cuts the range to this line: 10 to 30 on a line holding 20 to 40 leaves 20 to 30. Lines
        // without a share are skipped.
        const qsizetype from = std::max<qsizetype>(start, line.textStart());
        const qsizetype to = std::min<qsizetype>(end, line.textStart() + line.textLength());
        if (from >= to)
            continue;
        // In right-to-left text x falls as the index rises, hence the min and max below.
        const qreal left = line.cursorToX(int(from));
        const qreal right = line.cursorToX(int(to));
        box |= QRectF(QPointF(std::min(left, right), line.y()), QPointF(std::max(left, right), line.y() + line.height()));
    }
    return box.toAlignedRect();
}

}  // namespace

MessageTextStyle MessageTextStyle::forBubble(const ChatPieceContext &context, QColor color, QColor accent,
                                             QSize footerReserve) {
    QFont font = context.theme.font(toolkit::TextStyle::bodyLarge);
    font.setPixelSize(qRound(15 * context.textScale));
    return {font, color, accent, footerReserve};
}

// Members are initialised in the order of their declaration: _text has to stay declared before
// _excerpt and _links, which read it after the parameter was moved from.
ExpandableText::ExpandableText(qint64 messageId, QString text, MessageTextStyle style, QLocale locale)
    : _messageId(messageId), _text(std::move(text)), _style(std::move(style)), _locale(std::move(locale)),
      _excerpt(textExcerpt(_text)), _links(openableLinks(_text)) {}

// A query that finds the same ranges as before keeps the layout and the fade strip; no query
// clears the marks.
void ExpandableText::setSearchQuery(const std::optional<QString> &query) {
    const QList<TextRange> hits = query ? matchRanges(_text, *query) : QList<TextRange>{};
    if (hits == _hits)
        return;
    _hits = hits;
    invalidate();
}

void ExpandableText::setExpanded(bool expanded) {
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    invalidate();
}

// A hit that crosses the cut counts as beyond it: with an excerpt of 300 units, a hit from 295 to
// 305 shows the whole text, one from 290 to 300 does not.
bool ExpandableText::showsWhole() const {
    if (!_excerpt || _expanded)
        return true;
    const qsizetype shownLength = _excerpt->size();
    return std::ranges::any_of(_hits, [shownLength](const TextRange &hit) { return hit.end > shownLength; });
}

qsizetype ExpandableText::visibleLength() const { return showsWhole() ? _text.size() : _excerpt->size(); }

QString ExpandableText::shownText() const {
    return showsWhole() ? _text : *_excerpt + QStringLiteral("…");
}

int ExpandableText::heightForWidth(int width) {
    if (width != _width)
        layOut(width);
    return _height;
}

void ExpandableText::layOut(int width) {
    _width = width;
    // The strip was drawn from the old layout; dropping it makes the next paint draw it anew.
    _fadeStrip = {};
    const QString shown = shownText();

    QList<QTextLayout::FormatRange> formats;
    // Takes the visible length, not that of the shown string, which in an excerpt has the "…"
    // besides.
    for (const TextSpan &span : textSpans(visibleLength(), _hits, _links)) {
        if (!span.hit && span.link < 0)
            continue;
        QTextCharFormat format;
        if (span.hit) {
            format.setBackground(hitBackground);
            format.setForeground(QColor(Qt::black));
        }
        if (span.link >= 0)
            format.setFontUnderline(true);
        formats.append({static_cast<int>(span.range.start), static_cast<int>(span.range.end - span.range.start), format});
    }

    const bool rightToLeft = shown.isRightToLeft();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Without AlignAbsolute Qt swaps left and right in a right-to-left text, and AlignRight would
    // set it from the left.
    option.setAlignment((rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    _block.setText(shown, _style.font, option, formats);
    const qreal y = _block.layOut(width);
    const qreal widest = _block.widestLine();
    _textHeight = std::ceil(y);

    const QSize reserve = _style.footerReserve;
    int natural = static_cast<int>(std::ceil(widest));
    // With a control, the footer shares its row. A text 100 high has its separator at 106 and the
    // row at 107; a footer 16 high then starts at 107 + (28 - 16) / 2 = 113, and the piece is 135
    // high.
    if (_excerpt) {
        const int rowHeight = std::max(controlRow, reserve.height());
        const qreal rowTop = _textHeight + controlGap + 1;
        _controlLabel.setText(controlLabel(_locale, showsWhole()), controlFont(_style.font), QTextOption());
        // Wide enough to keep the label on one line, so that its widest line is its full width.
        _controlLabel.layOut(1e6);
        const int control = controlPadding + arrowSize + 4 + qCeil(_controlLabel.widestLine()) + controlPadding;
        _controlRect = QRectF(0, rowTop, control, rowHeight);
        _footerRect = QRect(width - reserve.width(), static_cast<int>(rowTop) + (rowHeight - reserve.height()) / 2,
                            reserve.width(), reserve.height());
        _height = static_cast<int>(rowTop) + rowHeight;
        natural = std::max(natural, control + 12 + reserve.width());
    } else {
        _controlRect = {};
        const QTextLine last = _block.layout().lineAt(_block.layout().lineCount() - 1);
        const qreal lastWidth = last.isValid() ? last.naturalTextWidth() : 0;
        // The footer sits at the right edge, where a right-to-left line has its text, so there it
        // gets a row of its own. Otherwise, at width 300 with a footer of 60, a last line of 200
        // leaves room beside it and one of 250 does not.
        const bool besideLastLine = !rightToLeft && last.isValid() && lastWidth + reserve.width() <= width;
        if (besideLastLine) {
            // Beside the line, only a footer higher than the line adds height: 24 against 20 adds
            // 4.
            _height = static_cast<int>(std::ceil(y + std::max<qreal>(0, reserve.height() - last.height())));
            natural = std::max(natural, static_cast<int>(std::ceil(lastWidth)) + reserve.width());
        } else {
            _height = static_cast<int>(_textHeight) + reserve.height();
            natural = std::max(natural, reserve.width());
        }
        _footerRect = QRect(width - reserve.width(), _height - reserve.height(), reserve.width(), reserve.height());
    }
    // The pieces may add up to more than the row offers; the bubble is never asked to be wider
    // than that.
    _naturalWidth = std::min(natural, width);
}

void ExpandableText::paint(QPainter &painter, const QRect &rect) {
    heightForWidth(rect.width());
    painter.save();
    painter.translate(rect.topLeft());
    paintText(painter, {0, 0});
    if (_excerpt)
        paintControl(painter, {0, 0});
    painter.restore();
}

void ExpandableText::paintText(QPainter &painter, const QPointF &origin) const {
    painter.setPen(_style.color);
    // Without a positive width and height there would be no strip image to draw into.
    if (showsWhole() || _width <= 0 || _textHeight <= 0) {
        _block.draw(painter, origin);
        return;
    }
    // The excerpt fades out towards its bottom edge: the lines above the fade are drawn as they are, the strip
    // of the fade through a layer whose alpha falls off.
    const qreal fadeTop = std::max<qreal>(0, _textHeight - fadeHeight);
    // A text 120 high is drawn plainly for 76 px and faded for 44; one of 44 or less lies wholly
    // in the strip.
    if (fadeTop > 0) {
        painter.save();
        const QRectF above(origin.x(), origin.y(), _width, fadeTop);
        // A line may cross the top of the fade; unclipped, its lower part would show at full
        // strength beneath the strip.
        painter.setClipRect(above, Qt::IntersectClip);
        _block.draw(painter, origin, above);
        painter.restore();
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawImage(origin + QPointF(0, fadeTop), fadeStrip(fadeTop, ratio));
}

const QImage &ExpandableText::fadeStrip(qreal fadeTop, qreal ratio) const {
    // Only the density is compared, because layOut drops the strip whenever text, hits or width
    // change.
    if (!_fadeStrip.isNull() && _fadeStrip.devicePixelRatio() == ratio)
        return _fadeStrip;
    const qreal stripHeight = _textHeight - fadeTop;
    // Sized in device pixels: 300 by 44 at a ratio of 2 makes an image of 600 by 88.
    _fadeStrip = QImage(QSize(_width, qCeil(stripHeight)) * ratio, QImage::Format_ARGB32_Premultiplied);
    _fadeStrip.setDevicePixelRatio(ratio);
    _fadeStrip.fill(Qt::transparent);
    QPainter layer(&_fadeStrip);
    layer.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    layer.setPen(_style.color);
    _block.draw(layer, {0, -fadeTop}, QRectF(0, 0, _width, stripHeight));
    // Multiplies what is already drawn by the gradient's alpha; the gradient's own colour does not
    // matter. Done on a separate image, it leaves the bubble's background as it is.
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient fade(0, 0, 0, stripHeight);
    fade.setColorAt(0, QColor(0, 0, 0, 255));
    fade.setColorAt(1, QColor(0, 0, 0, fadeEndAlpha));
    layer.fillRect(QRectF(0, 0, _width, stripHeight), fade);
    return _fadeStrip;
}

void ExpandableText::paintControl(QPainter &painter, const QPointF &origin) const {
    QColor line = _style.color;
    line.setAlphaF(0.25f);
    // Half a pixel down, the 1 px pen is centred in the pixel that layOut keeps between the gap
    // and the control row.
    const qreal lineY = origin.y() + _textHeight + controlGap + 0.5;
    painter.setPen(QPen(line, 1));
    painter.drawLine(QPointF(origin.x(), lineY), QPointF(origin.x() + _width, lineY));

    const bool whole = showsWhole();
    const QRectF area = _controlRect.translated(origin);
    const QRectF arrow(area.left() + controlPadding, area.center().y() - arrowSize / 2.0, arrowSize, arrowSize);
    toolkit::paintIcon(painter, arrow, whole ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                       _style.accent);
    painter.setPen(_style.accent);
    const qreal labelHeight = _controlLabel.layout().boundingRect().height();
    _controlLabel.draw(painter, QPointF(arrow.right() + 4, area.center().y() - labelHeight / 2));
}

ChatRowHit ExpandableText::hitAt(const QPoint &point) const {
    // A stale layout may belong to another text or expansion, so its positions are not used.
    if (_width < 0)
        return {};
    if (_excerpt && _controlRect.contains(point))
        return {QStringLiteral("read-more"), {}};
    const QTextLayout &layout = _block.layout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The lower edge belongs to the next line, so a point between two touching lines matches
        // one of them.
        if (point.y() < line.y() || point.y() >= line.y() + line.height())
            continue;
        // Only where the line has text: beside it xToCursor answers the nearest character.
        const QRectF drawn = line.naturalTextRect();
        if (point.x() < drawn.left() || point.x() >= drawn.right())
            return {};
        const int at = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        if (at < line.textStart() || at >= line.textStart() + line.textLength())
            return {};
        // The "…" has the index visibleLength() and so opens nothing: of a link from 280 to 340 in
        // an excerpt of 300, units 280 to 299 respond.
        for (const TextLink &link : _links)
            if (at >= link.range.start && at < std::min(link.range.end, visibleLength()))
                return {QStringLiteral("link"), link.url.toString(QUrl::FullyEncoded)};
        return {};
    }
    return {};
}

QList<ChatRowItem> ExpandableText::items() const {
    QList<ChatRowItem> found;
    if (_width < 0)
        return found;
    const qsizetype shown = visibleLength();
    for (const TextLink &link : _links) {
        // A link that the excerpt cuts is listed with the box and label of its visible part but
        // its full address; one that starts after the cut is left out.
        const qsizetype end = std::min(link.range.end, shown);
        if (link.range.start >= end)
            continue;
        found.append({rangeBox(_block.layout(), link.range.start, end),
                      {QStringLiteral("link"), link.url.toString(QUrl::FullyEncoded)},
                      _text.mid(link.range.start, end - link.range.start)});
    }
    if (_excerpt)
        found.append({_controlRect.toAlignedRect(), {QStringLiteral("read-more"), {}}, controlLabel(_locale, showsWhole())});
    return found;
}

// Follows the expansion: an excerpt is read with its "…", not with the hidden rest.
QString ExpandableText::accessibleText() const { return shownText(); }
