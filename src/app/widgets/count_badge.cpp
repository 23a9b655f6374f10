/*
 * Measures and paints number pills, and places one over the corner of another widget.
 * `countBadgeSize` and `paintCountBadge` share the same text and font helpers, so a pill sized by
 * one fits what the other draws; `CountBadge` is a thin widget over both. `CountBadgeOn` owns a
 * badge and a child, and recomputes the badge's position whenever the count or its own size
 * changes.
 */
#include "widgets/count_badge.h"

#include "toolkit/theme.h"
#include "widgets/kit_state.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {
constexpr int kBadgeRoom = 9;  // room around the child for the badge's overhang
}

QString countBadgeText(int count) { return count < 1000 ? QString::number(count) : QStringLiteral("999+"); }

CountBadge::CountBadge(int count, bool muted, qreal height, QWidget *parent)
    : QWidget(parent), _count(count), _muted(muted), _height(height) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(countBadgeText(count));
    // The seasonal look comes from this state, so a change of it repaints the badge. Without a
    // state at construction there is no connection. `qOverload<>` picks the `update` that takes no
    // arguments.
    if (KitState *state = KitState::current())
        connect(state, &KitState::changed, this, qOverload<>(&QWidget::update));
}

void CountBadge::setCount(int count) {
    _count = count;
    setAccessibleName(countBadgeText(count));
    // The width depends on the digits, so layouts must ask for the size hint again, and a repaint
    // alone would not do.
    updateGeometry();
    update();
}

namespace {

bool winterSeason() {
    const KitState *state = KitState::current();
    return state && state->christmas();
}

// The text is 0.6 of the height, semi-bold, and ignores the system's text scaling.
QFont badgeFont(qreal height) {
    QFont font = Theme::current().font(toolkit::TextStyle::labelSmall);
    // A height of 20 gives 12 px, and 18 gives 10.8, rounded to 11. The floor of 1 is there
    // because Qt rejects a pixel size of 0 or less.
    font.setPixelSize(std::max(1, static_cast<int>(std::round(height * 0.6))));
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

void paintCountBadge(QPainter &painter, const QRectF &pill, int count, bool muted) {
    const Theme &theme = Theme::current();
    // The caller's pen, brush, font and render hints are all changed below; `restore` at the end
    // gives them back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    QColor ink;
    if (!muted && winterSeason()) {
        // The light centre sits towards the top left, and the radius is the pill's longer side, so
        // the gradient also spans a wide pill.
        QRadialGradient ball(pill.topLeft() + QPointF(pill.width() * 0.3, pill.height() * 0.25),
                             std::max(pill.width(), pill.height()));
        // Dark enough everywhere under the white number.
        ball.setColorAt(0, QColor(0xFFD32F2F));
        ball.setColorAt(0.45, QColor(0xFFB71C1C));
        ball.setColorAt(1, QColor(0xFF7F0000));
        painter.fillPath(shape, ball);
        QColor highlight(Qt::white);
        highlight.setAlphaF(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlight);
        // Measured by the height alone, so the highlight keeps its shape on wide pills: at height
        // 20 it is 5.6 × 3.6, placed 4.4 in and 2.8 down.
        painter.drawEllipse(QRectF(pill.left() + pill.height() * 0.22, pill.top() + pill.height() * 0.14,
                                   pill.height() * 0.28, pill.height() * 0.18));
        ink = Qt::white;
    } else if (muted) {
        painter.fillPath(shape, theme.color(ColorRole::onSurfaceVariant));
        ink = theme.color(ColorRole::surface);
    } else {
        painter.fillPath(shape, theme.color(ColorRole::primary));
        ink = theme.color(ColorRole::onPrimary);
    }
    painter.setFont(badgeFont(pill.height()));
    painter.setPen(ink);
    painter.drawText(pill, Qt::AlignCenter, countBadgeText(count));
    painter.restore();
}

QSize countBadgeSize(int count, qreal height) {
    const int textWidth = QFontMetrics(badgeFont(height)).horizontalAdvance(countBadgeText(count));
    const int h = static_cast<int>(std::round(height));
    // Half the height is added as side room for the text. At height 20, a text 7 wide needs 17 and
    // is raised to 20, a circle; one 30 wide gives 40.
    return {std::max(h, textWidth + h / 2), h};
}

bool CountBadge::winter() const { return !_muted && winterSeason(); }

QSize CountBadge::sizeHint() const { return countBadgeSize(_count, _height); }

void CountBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintCountBadge(painter, QRectF(rect()), _count, _muted);
}

CountBadgeOn::CountBadgeOn(int count, QWidget *child, QWidget *parent)
    : QWidget(parent), _child(child), _badge(new CountBadge(count, false, 18, this)) {
    child->setParent(this);
    // A child without a valid size hint is taken at its present size. The size is fixed from here
    // on: a child of 24 × 24 makes this widget 42 × 42.
    const QSize childSize = child->sizeHint().isValid() ? child->sizeHint() : child->size();
    setFixedSize(childSize + QSize(2 * kBadgeRoom, 2 * kBadgeRoom));
    child->setGeometry(kBadgeRoom, kBadgeRoom, childSize.width(), childSize.height());
    // Comes last because placing the badge reads the child's geometry set just above.
    setCount(count);
}

// The badge needs its new count before `place`, which works from its size hint.
void CountBadgeOn::setCount(int count) {
    _badge->setCount(count);
    _badge->setVisible(count > 0);
    place();
}

void CountBadgeOn::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void CountBadgeOn::place() {
    const QSize size = _badge->sizeHint();
    const QRect child = _child->geometry();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRect's `right()` is one less than the true edge, hence the + 1. For a 24 px child and an 18
    // px badge, x = 9 + 24 + 9 - 18 = 24, ending exactly at the width of 42; right to left, x = 9
    // - 9 = 0.
    const int x = rtl ? child.left() - kBadgeRoom : child.right() + 1 + kBadgeRoom - size.width();
    // Keeps the badge inside the widget; one wider than the widget starts at 0.
    _badge->setGeometry(std::max(0, std::min(x, width() - size.width())), 0, size.width(), size.height());
    // The child was given this parent after the badge was created and so lies above it until the
    // badge is raised.
    _badge->raise();
}
