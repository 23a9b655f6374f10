/*
 * Paints two lines: a label saying what is going on, and below it a rounded track with the percent
 * beside it. The fraction is fixed at construction, so new progress needs a new piece. Painting
 * and the spoken text take the label and the percent from the same helpers.
 */
#include "screens/chat/painted/sending_bar.h"

#include "l10n/l10n.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal barGap = 4;
constexpr qreal barHeight = 5;
constexpr qreal barRadius = 3;
constexpr qreal percentGap = 8;

QString percentText(double fraction) { return QString::number(SendingBar::percent(fraction)) + QStringLiteral(" %"); }

}  // namespace

SendingBar::SendingBar(double fraction, bool compressing, QColor color, QLocale locale, qreal textScale)
    : _fraction(fraction), _compressing(compressing), _color(color), _locale(std::move(locale)) {
    _font.setPixelSize(qRound(12 * textScale));
}

int SendingBar::percent(double fraction) {
    // Written as a negation so that NaN also gives 0 instead of reaching the integer cast.
    if (!(fraction > 0))
        return 0;
    // Rounding down keeps 100 for a finished upload: 0.999 shows 99, while 1.7 is capped to 100.
    return static_cast<int>(std::floor(std::min(fraction, 1.0) * 100));
}

QString SendingBar::label() const {
    return l10n::tr(_locale, _compressing ? QStringLiteral("video_compressing") : QStringLiteral("file_sending"));
}

int SendingBar::heightForWidth(int width) {
    Q_UNUSED(width);
    // Label line, gap, then the taller of bar and percent text: a font height of 15 gives 15 + 4 +
    // 15 = 34.
    return static_cast<int>(std::ceil(QFontMetricsF(_font).height() + barGap + std::max(barHeight, QFontMetricsF(_font).height())));
}

void SendingBar::paint(QPainter &painter, const QRect &rect) {
    const QFontMetricsF metrics(_font);
    const qreal lineHeight = metrics.height();
    // Here width is the class constant 220; a narrower rectangle shrinks the bar.
    const qreal barWidth = std::min<qreal>(width, rect.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(_font);
    painter.setPen(_color);
    painter.drawText(QRectF(rect.left(), rect.top(), barWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, label());

    const QString percentLabel = percentText(_fraction);
    // Reserves room for the widest label, so the track keeps its length while the percent gains
    // digits.
    const qreal percentWidth = metrics.horizontalAdvance(QStringLiteral("100 %"));
    const qreal rowTop = rect.top() + lineHeight + barGap;
    const qreal trackWidth = std::max<qreal>(0, barWidth - percentGap - percentWidth);
    // Centres the bar on the percent's line: a line height of 15 puts it 5 below the row's top.
    const QRectF track(rect.left(), rowTop + (lineHeight - barHeight) / 2, trackWidth, barHeight);
    QColor trackColor = _color;
    trackColor.setAlphaF(_color.alphaF() * 0.2f);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, barRadius, barRadius);
    painter.fillPath(trackPath, trackColor);
    const qreal done = track.width() * std::clamp(_fraction, 0.0, 1.0);
    if (done > 0) {
        painter.save();
        // A fill narrower than its corner radii would not follow the track's rounded end, so it is
        // clipped to the track. The inner restore lifts the clip again before the percent is drawn
        // outside it.
        painter.setClipPath(trackPath);
        QPainterPath fill;
        fill.addRoundedRect(QRectF(track.left(), track.top(), done, barHeight), barRadius, barRadius);
        painter.fillPath(fill, _color);
        painter.restore();
    }
    painter.drawText(QRectF(track.right() + percentGap, rowTop, percentWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     percentLabel);
    painter.restore();
}

QString SendingBar::accessibleText() const { return label() + QStringLiteral(" ") + percentText(_fraction); }
