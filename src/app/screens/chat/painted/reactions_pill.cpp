/*
 * Condenses a message's reactions into a few emoji and a total, and draws them on a rounded pill
 * with a soft shadow. The constructor fixes the summary and the scaled fonts; pillRect then
 * derives the geometry from them for measuring, painting, hit testing and the item list alike, so
 * these agree. That rectangle is relative to the piece's own origin, and paint moves it to where
 * the row puts the piece.
 */
#include "screens/chat/painted/reactions_pill.h"

#include "l10n/l10n.h"
#include "toolkit/emoji_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

using toolkit::ColorRole;

constexpr qreal border = 1.5;
constexpr qreal sidePadding = 8;
constexpr qreal emojiGap = 2;
constexpr qreal countGap = 4;
constexpr qreal height = 26;
constexpr qreal shadowRoom = 2;

QFont pixelFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

// Counts of 1, 3, 1 and 2 give the second, fourth and first emoji and a total of 7. The total runs
// over all reactions, also those past the third, and a user listed under two emoji adds two.
ReactionsSummary summarizeReactions(const QList<Reaction> &reactions) {
    QList<Reaction> sorted = reactions;
    // A stable sort is what keeps equal counts in the message's order.
    std::ranges::stable_sort(sorted, std::ranges::greater{}, [](const Reaction &reaction) { return reaction.userIds.size(); });
    ReactionsSummary summary;
    for (const Reaction &reaction : sorted) {
        if (summary.emojis.size() < 3)
            summary.emojis.append(reaction.emoji);
        summary.total += static_cast<int>(reaction.userIds.size());
    }
    return summary;
}

ReactionsPill::ReactionsPill(const QList<Reaction> &reactions, const toolkit::Theme &theme, QLocale locale,
                             qreal textScale)
    : _summary(summarizeReactions(reactions)), _theme(theme), _locale(std::move(locale)),
      _emojiFont(pixelFont(qRound(16 * textScale))), _countFont(pixelFont(qRound(13 * textScale))) {
    _emojiFont.setFamilies({QStringLiteral("Noto Color Emoji")});
}

// Adds the shadow's room on both sides, since pillRect starts that far in from the left.
int ReactionsPill::naturalWidth() const { return static_cast<int>(std::ceil(pillRect().width())) + 2 * shadowRoom; }

// Must add up the same advances and gaps as paint, or the count would not fit the pill.
QRectF ReactionsPill::pillRect() const {
    const QFontMetricsF emoji(_emojiFont);
    qreal width = sidePadding * 2;
    for (const QString &e : _summary.emojis)
        width += emoji.horizontalAdvance(e) + emojiGap;
    if (_summary.total > 1)
        width += countGap + QFontMetricsF(_countFont).horizontalAdvance(QString::number(_summary.total));
    // At least 26 high, but grows with large text: an emoji line of 30.2 gives 31 + 4 = 35.
    return QRectF(shadowRoom, 0, std::ceil(width), std::max(height, std::ceil(emoji.height()) + 4));
}

int ReactionsPill::heightForWidth(int width) {
    Q_UNUSED(width);
    return static_cast<int>(pillRect().height() + shadowRoom);
}

void ReactionsPill::paint(QPainter &painter, const QRect &rect) {
    const QRectF pill = pillRect().translated(rect.topLeft());
    const qreal radius = pill.height() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shadow;
    // Lies one pixel lower than the pill, within the room heightForWidth adds below.
    shadow.addRoundedRect(pill.translated(0, 1), radius, radius);
    painter.fillPath(shadow, QColor(0, 0, 0, _theme.dark() ? 90 : 40));
    QPainterPath stadium;
    // A stroke is centred on its path, so insetting by half its width (0.75) keeps the outer edge
    // on the pill's bounds.
    stadium.addRoundedRect(pill.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    painter.fillPath(stadium, _theme.color(ColorRole::surfaceContainerLowest));
    // Stroked alone: the brush the row left behind (a sender's avatar colour) must not fill it.
    painter.strokePath(stadium, QPen(_theme.color(ColorRole::surfaceContainerHighest), border));

    const QFontMetricsF emoji(_emojiFont);
    qreal x = pill.left() + sidePadding;
    for (const QString &e : _summary.emojis) {
        const qreal advance = emoji.horizontalAdvance(e);
        toolkit::drawCentredText(painter, QRectF(x, pill.top(), advance, pill.height()), e, _emojiFont,
                                 _theme.color(ColorRole::onSurface));
        x += advance + emojiGap;
    }
    if (_summary.total > 1) {
        painter.setFont(_countFont);
        painter.setPen(_theme.color(ColorRole::onSurfaceVariant));
        // x already includes the gap after the last emoji; taking it off leaves exactly countGap
        // between emoji and number.
        painter.drawText(QRectF(x + countGap - emojiGap, pill.top(), pill.right() - x, pill.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(_summary.total));
    }
    painter.restore();
}

// Expects a point relative to the piece. The whole rectangle counts, also the corners outside the
// rounding.
ChatRowHit ReactionsPill::hitAt(const QPoint &point) const {
    return pillRect().contains(point) ? ChatRowHit{QStringLiteral("reactions"), {}} : ChatRowHit{};
}

QList<ChatRowItem> ReactionsPill::items() const {
    // Rounded outwards to whole pixels, so the item covers the full pill.
    return {{pillRect().toAlignedRect(), {QStringLiteral("reactions"), {}}, accessibleText()}};
}

QString ReactionsPill::accessibleText() const {
    return l10n::tr(_locale, QStringLiteral("reactions_count"), {{QStringLiteral("n"), QString::number(_summary.total)}}) +
           QStringLiteral(": ") + _summary.emojis.join(QStringLiteral(" "));
}
