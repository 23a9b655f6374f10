/*
 * Shows a row of equally stretched page tabs, each a checkable button that paints its own label,
 * count badge, underline and focus ring. A click does not move the selection by itself: it is
 * reported through onSelect, and the owner answers with setCurrent(). Counts come in through
 * setCount(), which also refreshes what a screen reader says.
 */
#include "screens/contacts/section_tabs.h"

#include "toolkit/accessibility.h"
#include "toolkit/focus_ring.h"
#include "toolkit/theme.h"
#include "widgets/count_badge.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int badgeHeight = 20;
constexpr int badgeGap = 6;

class SectionTab : public QAbstractButton {
public:
    SectionTab(const QString &label, QWidget *parent) : QAbstractButton(parent) {
        toolkit::setAccessibleRole(this, QAccessible::PageTab);
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(Theme::current().font(TextStyle::labelLarge));
        setCount(0);
    }
    // The badge is painted, not a child widget, so its number has to be put into the accessible
    // name here. Zero or less drops the badge and leaves the bare label. The size hint depends on
    // the count, hence updateGeometry().
    void setCount(int count) {
        _count = count;
        setAccessibleName(count > 0 ? text() + QStringLiteral(", ") + countBadgeText(count) : text());
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {contentWidth() + 32, 48}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = isChecked() ? theme.color(ColorRole::primary) : theme.color(ColorRole::onSurfaceVariant);
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Label and badge are centred as one block: with a width of 120, a text of 50 and a badge
        // of 20, the content is 76, the text starts at 22 and the badge at 78.
        const int left = (width() - contentWidth()) / 2;
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(QRect(left, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (_count > 0) {
            const QSize badge = countBadgeSize(_count, badgeHeight);
            paintCountBadge(painter, QRectF(QPointF(left + textWidth + badgeGap, (height() - badge.height()) / 2.0), badge),
                            _count);
        }
        if (isChecked())
            painter.fillRect(QRectF(8, height() - 3, width() - 16, 3), color);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
        toolkit::paintFocusRing(painter, *this, outline);
    }

private:
    int contentWidth() const {
        const int textWidth = fontMetrics().horizontalAdvance(text());
        return _count > 0 ? textWidth + badgeGap + countBadgeSize(_count, badgeHeight).width() : textWidth;
    }

    int _count = 0;
};

}  // namespace

SectionTabs::SectionTabs(const QStringList &labels, std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *tab = new SectionTab(labels.at(i), this);
        tab->setObjectName(QStringLiteral("tab-%1").arg(i));
        // The button has already toggled its own check when clicked arrives, so the old selection
        // is restored before the owner hears of it. setChecked() does not emit clicked, so this
        // cannot loop.
        connect(tab, &QAbstractButton::clicked, this, [this, onSelect, i] {
            // The tab shows as chosen only once the screen took it.
            setCurrent(_current);
            onSelect(i);
        });
        row->addWidget(tab, 1);
        _tabs.append(tab);
    }
    setCurrent(0);
}

// Does not call onSelect. An index that matches no tab leaves them all unchecked.
void SectionTabs::setCurrent(int index) {
    _current = index;
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs.at(i)->setChecked(i == index);
}

// The cast holds because the constructor fills _tabs with SectionTab objects alone. The index must
// be that of an existing tab.
void SectionTabs::setCount(int index, int count) { static_cast<SectionTab *>(_tabs.at(index))->setCount(count); }
