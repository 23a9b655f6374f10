/*
 * Lays out touching checkable buttons that together look like one pill, each painting its own
 * slice of the outline. The constructor marks the selected button and gives each button its index;
 * a click then passes through nextCheckState and the clicked handler to the callback. The selected
 * index is fixed at construction and nothing here unchecks the former segment, so showing a new
 * selection takes a new control built with the new index.
 */
#include "screens/settings/appearance/segmented_choice.h"

#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPainter>

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

constexpr int kSegmentHeight = 40;

// One segment: outlined, filled with the secondary container when selected.
class SegmentButton : public QAbstractButton {
public:
    SegmentButton(const QString &label, bool selected, bool first, bool last)
        : _first(first), _last(last) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(toolkit::Theme::current().font(TextStyle::labelLarge));
        setMinimumWidth(48);
        setFixedHeight(kSegmentHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const toolkit::Theme &theme = toolkit::Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of half a pixel puts a one-pixel pen on pixel centres, which keeps the outline
        // sharp.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // With the height of 40 the box is 39 high and the radius 19.5, so an inner edge of the
        // shape lies 39 beyond the box and its curve falls outside the clip.
        const qreal radius = box.height() / 2;
        // Only the outer ends are round: the shape runs on past the inner edges, clipped.
        const QRectF shape = box.adjusted(_first ? 0 : -2 * radius, 0, _last ? 0 : 2 * radius, 0);
        painter.setClipRect(rect());
        const QColor line = hasFocus() ? theme.color(ColorRole::primary) : theme.color(ColorRole::outline);
        painter.setBrush(isChecked() ? theme.color(ColorRole::secondaryContainer) : QColor(Qt::transparent));
        painter.setPen(QPen(line, hasFocus() ? 2 : 1));
        painter.drawRoundedRect(shape, radius, radius);
        // A segment draws the divider on its left edge only; its own right edge, unless it is the
        // last, is clipped away, so neighbours do not draw the line twice.
        if (!_first)
            painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(theme.color(isChecked() ? ColorRole::onSecondaryContainer : ColorRole::onSurface));
        const QRect textBox = rect().adjusted(12, 0, -12, 0);
        painter.drawText(textBox, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }

    // QAbstractButton calls this before it emits clicked, and its default would toggle, unchecking
    // the selected segment on a second click.
    void nextCheckState() override {
        // The selection moves only when another segment is chosen.
        if (!isChecked())
            setChecked(true);
    }

private:
    bool _first;
    bool _last;
};

} // namespace

SegmentedChoice::SegmentedChoice(const QList<Segment> &segments, int selected, std::function<void(int)> choose,
                                 QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new SegmentButton(segments[i].label, i == selected, i == 0, i == segments.size() - 1);
        button->setObjectName(segments[i].key);
        // A click on the selected segment still emits clicked, so the index is compared here to
        // keep `choose` from running.
        connect(button, &QAbstractButton::clicked, this, [choose, i, selected] {
            if (i != selected)
                choose(i);
        });
        layout->addWidget(button, 1);
    }
}

QSize SegmentedChoice::sizeHint() const { return {360, kSegmentHeight}; }

QSize SegmentedChoice::minimumSizeHint() const { return {int(children().size()) * 48, kSegmentHeight}; }
