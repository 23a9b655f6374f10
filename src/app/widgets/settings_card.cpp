/*
 * Stacks child widgets in a column and paints the card's fill and dividers behind them. surface()
 * takes the margins off the widget's rectangle, and both paintEvent() and clipFor() build on it,
 * so what a row clips to matches the fill. Children paint over the card, so one that fills its own
 * background needs clipFor() to keep the corners round.
 */
#include "widgets/settings_card.h"

#include "toolkit/theme.h"
#include "widgets/settings_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

SettingsCard::SettingsCard(const QList<QWidget *> &children, Options options, QWidget *parent)
    : QWidget(parent), _options(std::move(options)), _children(children) {
    if (_children.isEmpty()) {
        setFixedSize(0, 0);
        // An explicit hide lasts when the page around the card is shown.
        hide();
        return;
    }
    auto *layout = new QVBoxLayout(this);
    const int inner = _options.padding;
    layout->setContentsMargins(kMargin + inner, inner, kMargin + inner, kMargin + inner);
    layout->setSpacing(_options.dividers ? 1 : 0);
    for (QWidget *child : _children)
        layout->addWidget(child);
}

QRectF SettingsCard::surface() const { return QRectF(rect()).adjusted(kMargin, 0, -kMargin, -kMargin); }

QPainterPath SettingsCard::clipFor(const QWidget *widget) {
    QPainterPath path;
    for (const QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (const auto *card = qobject_cast<const SettingsCard *>(above)) {
            // Moves the shape into the widget's coordinates: for a row at (12, 57) in the card,
            // the surface starts at (0, -57).
            const QPointF offset = widget->mapTo(card, QPoint(0, 0));
            path.addRoundedRect(card->surface().translated(-offset), kRadius, kRadius);
            return path;
        }
    }
    path.addRect(QRectF(widget->rect()));
    return path;
}

void SettingsCard::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(surface(), kRadius, kRadius);
    painter.fillPath(shape, _options.color.value_or(settingsCardColor(theme.scheme())));
    if (!_options.dividers)
        return;
    QColor divider = theme.color(ColorRole::outlineVariant);
    divider.setAlphaF(0.5F);
    const qreal start = surface().left() + _options.dividerIndent;
    const QWidget *previous = nullptr;
    for (const QWidget *child : _children) {
        if (child->isHidden())
            continue;
        // A child at y 0 and 56 high has bottom() 55, so the line fills y 56, the one pixel of
        // layout spacing. Hidden children take no space and are skipped, so no line is doubled.
        if (previous)
            painter.fillRect(QRectF(start, previous->geometry().bottom() + 1, surface().right() - start, 1), divider);
        previous = child;
    }
}
