/*
 * Draws a badge as a coloured pill and places it beside a name. The pill takes its text from the
 * translations or from a given label, and its size hint and painting share the same font and
 * padding, so the two must change together. The name row asks the installed state for the user's
 * badge, falls back to the one it was given, and rebuilds the pill when a change signal brings a
 * different badge.
 */
#include "widgets/level_tag.h"

#include "l10n/l10n.h"
#include "toolkit/theme.h"
#include "widgets/elided_label.h"
#include "widgets/kit_state.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

QColor pillColor(const QString &badge) { return badge == QLatin1String("team") ? QColor(0xFF2F5FB8) : QColor(0xFF8A6400); }

} // namespace

LevelTag::LevelTag(const QString &badge, const QString &label, qreal fontSize, QWidget *parent)
    : QWidget(parent), _badge(badge), _twoLines(!label.isEmpty()), _fontSize(fontSize) {
    const QLocale locale = this->locale();
    // Without a label, the badge "team" shows the text of "badge_team_tag" and is read out as
    // "badge_team"; a label replaces both.
    _text = label.isEmpty() ? l10n::tr(locale, QStringLiteral("badge_") + badge + QStringLiteral("_tag")) : label;
    setAccessibleName(label.isEmpty() ? l10n::tr(locale, QStringLiteral("badge_") + badge) : label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (badge.isEmpty())
        hide();
}

QFont LevelTag::pillFont() const {
    QFont font = toolkit::Theme::current().font(toolkit::TextStyle::labelSmall);
    font.setPixelSize(static_cast<int>(std::round(_fontSize)));
    font.setBold(true);
    return font;
}

QSize LevelTag::sizeHint() const {
    if (_badge.isEmpty())
        return {0, 0};
    const QFontMetrics metrics(pillFont());
    // Rounded up, or the painted text is a fraction too wide for itself and cut.
    const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(pillFont()).horizontalAdvance(_text))) + 1;
    // Only a given label may wrap, and only beyond 220 pixels: a text 300 wide asks for two lines
    // and a width of 220 + 14 = 234. The 14 and 4 are the 7 and 2 pixels of padding on each side
    // that paintEvent takes off.
    const int lines = _twoLines && textWidth > 220 ? 2 : 1;
    return {std::min(textWidth, 220) + 14, metrics.height() * lines + 4};
}

QSize LevelTag::minimumSizeHint() const {
    if (_badge.isEmpty())
        return {0, 0};
    const QFontMetrics metrics(pillFont());
    // Room for the ellipsis alone, the least that an elided text needs.
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 14, metrics.height() + 4};
}

void LevelTag::paintEvent(QPaintEvent *) {
    if (_badge.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = pillFont();
    const QFontMetrics metrics(font);
    QPainterPath pill;
    // The radius is capped at half a one-line pill, so two lines keep the same corners: with a
    // line height of 14 it is 9 for a pill 18 high and still 9 for one 32 high.
    const qreal radius = std::min(height() / 2.0, metrics.height() / 2.0 + 2);
    pill.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(pill, pillColor(_badge));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect inner = rect().adjusted(7, 2, -7, -2);
    // The real height decides here, not _twoLines, so a pill squeezed to one line by its layout
    // elides instead of overflowing.
    if (height() >= 2 * metrics.height()) {
        QTextLayout layout(_text, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // The layout finds where the text breaks at the inner width; what is left goes on the
        // second line, elided.
        line.setLineWidth(inner.width());
        const QString head = _text.left(line.textLength()).trimmed();
        layout.endLayout();
        painter.drawText(QRect(inner.x(), inner.y(), inner.width(), metrics.height()), Qt::AlignCenter, head);
        painter.drawText(QRect(inner.x(), inner.y() + metrics.height(), inner.width(), metrics.height()), Qt::AlignCenter,
                         metrics.elidedText(_text.mid(head.size()).trimmed(), Qt::ElideRight, inner.width()));
    } else {
        painter.drawText(inner, Qt::AlignCenter, metrics.elidedText(_text, Qt::ElideRight, inner.width()));
    }
}

NameWithTag::NameWithTag(const QString &name, const QFont &nameFont, std::optional<qint64> userId, const QString &badge,
                         qreal tagFontSize, QWidget *parent)
    : QWidget(parent), _userId(userId), _givenBadge(badge), _tagFontSize(tagFontSize) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *label = new ElidedLabel(name);
    label->setFont(nameFont);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(label, 0);
    layout->addStretch(1);
    setAccessibleName(name);
    if (KitState *state = KitState::current())
        connect(state, &KitState::changed, this, &NameWithTag::refresh);
    refresh();
}

void NameWithTag::refresh() {
    const KitState *state = KitState::current();
    QString badge = _userId && state ? state->badgeOf(*_userId) : QString();
    if (badge.isEmpty())
        badge = _givenBadge;
    // The signal comes for changes of the state in general, so an unchanged badge keeps its pill.
    if (badge == _badge && (_tag || badge.isEmpty()))
        return;
    _badge = badge;
    delete _tag;
    // Cleared at once, since the return below would otherwise leave a pointer to the deleted pill.
    _tag = nullptr;
    if (_badge.isEmpty())
        return;
    _tag = new LevelTag(_badge, {}, _tagFontSize);
    _tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);  // the name gives way, not the tag
    _tag->setObjectName(QStringLiteral("tag-") + _badge + QLatin1Char('-') +
                        (_userId ? QString::number(*_userId) : QStringLiteral("null")));
    // Index 1 lies between the name and the stretch, which keeps the pill next to the name.
    static_cast<QHBoxLayout *>(layout())->insertWidget(1, _tag, 0, Qt::AlignVCenter);
}
