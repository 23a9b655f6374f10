/*
 * Builds the small pieces from which the storage views are put together. StorageBar keeps its
 * segments as raw values and works out the widths on each paint, so it follows a resize without
 * being told. The functions return widgets without a parent; the caller places them in a layout or
 * otherwise takes ownership.
 */
#include "screens/settings/storage/storage_parts.h"

#include "screens/settings/storage/storage_figures.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

using toolkit::ColorRole;
using toolkit::TextStyle;

StorageBar::StorageBar(QList<Segment> segments, double scale, QWidget *parent)
    : QWidget(parent), _segments(std::move(segments)), _scale(scale) {
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StorageBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(track, toolkit::Theme::current().color(ColorRole::surfaceContainerHighest));
    // Segments are plain rectangles; clipping to the track gives the first and last of them its
    // round ends.
    painter.setClipPath(track);
    QList<double> values;
    for (const Segment &segment : _segments)
        values.append(segment.value);
    // The widths come back in the order of the segments, so one index serves both lists.
    const QList<double> widths = usageBarWidths(values, _scale, width());
    double x = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        if (_segments.at(i).value > 0)
            painter.fillRect(QRectF(x, 0, widths.at(i), height()), _segments.at(i).color);
        x += widths.at(i);
    }
}

// The mark passes to the new item through the layout and is deleted with it.
QWidget *amountItem(QWidget *mark, const QString &label, const QString &amount) {
    auto *item = new QWidget;
    auto *line = new QHBoxLayout(item);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(mark, 0, Qt::AlignVCenter);
    QLabel *name = plainTextLabel(label + QStringLiteral("  "), TextStyle::bodySmall, ColorRole::onSurface);
    name->setWordWrap(false);
    QLabel *value = plainTextLabel(amount, TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    value->setWordWrap(false);
    line->addWidget(name);
    line->addWidget(value);
    // Gives a screen reader label and amount as one phrase, without the doubled space.
    item->setAccessibleName(label + QLatin1Char(' ') + amount);
    return item;
}

QLabel *smallIcon(const QString &name, const QColor &color, int size) {
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::icon(name, color, size).pixmap(size, size));
    icon->setFixedSize(size, size);
    return icon;
}

QWidget *colorDot(const QColor &color) {
    auto *dot = new QLabel;
    QPixmap pixmap(10 * 2, 10 * 2);
    // The pixmap has 20 by 20 pixels at a ratio of 2, so the drawing below uses 10 by 10 units and
    // stays sharp on dense screens.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 10, 10));
    // Drawing has to be over before the label takes its copy of the pixmap.
    painter.end();
    dot->setPixmap(pixmap);
    dot->setFixedSize(10, 10);
    return dot;
}

QProgressBar *thinProgress(const QString &accessibleName) {
    auto *progress = new QProgressBar;
    // An equal minimum and maximum make Qt show a busy indicator instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(4);
    progress->setAccessibleName(accessibleName);
    return progress;
}
