/*
 * Draws text elided to a limited number of lines and sizes itself from the same line breaking, so
 * the height it asks for matches what it paints. Text and font determine `_inkRoom`, the margins
 * for glyphs that overhang their line. Those margins are added to both size hints and to the
 * height for a width, and taken off the width given to the text. Whatever changes the text or font
 * therefore has to call measureInk() before updateGeometry().
 */
#include "widgets/elided_label.h"

#include "toolkit/elided_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QtMath>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), _text(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    measureInk();
}

void ElidedLabel::setText(const QString &text) {
    _text = text;
    setAccessibleName(text);
    measureInk();
    updateGeometry();
    update();
}

void ElidedLabel::measureInk() {
    const QFontMetricsF metrics(font());
    const QRectF ink = metrics.tightBoundingRect(_text);
    const auto beyond = [](qreal amount) { return std::max(0, qCeil(amount)); };
    // Each side gets only the part of the ink that lies outside the line box, rounded up and never
    // negative. With an ascent of 12 and ink starting at -14.3, the top gets ceil(2.3) = 3; ink
    // starting at -9 gives 0.
    _inkRoom = QMargins(beyond(-ink.left()), beyond(-ink.top() - metrics.ascent()),
                        beyond(ink.right() - metrics.horizontalAdvance(_text)), beyond(ink.bottom() - metrics.descent()));
}

void ElidedLabel::setMaxLines(int lines) {
    _maxLines = std::max(1, lines);
    if (_maxLines > 1) {
        // Free to grow: a fixed height would hold it to its one-line size hint.
        QSizePolicy policy = sizePolicy();
        policy.setVerticalPolicy(QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    updateGeometry();
}

void ElidedLabel::setColor(const QColor &color) {
    _color = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

QStringList ElidedLabel::lines(int width) const {
    return toolkit::elidedLines(_text, font(), width - _inkRoom.left() - _inkRoom.right(), _maxLines);
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // The extra pixel covers a fractional advance lost to whole-pixel metrics; without it a label
    // at its own hint could elide text that fits.
    const int width =
        std::min(metrics.horizontalAdvance(_text) + 1 + _inkRoom.left() + _inkRoom.right(), maximumWidth());
    return {width, _maxLines > 1 ? heightForWidth(width) : metrics.lineSpacing() + _inkRoom.top() + _inkRoom.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 1 + _inkRoom.left() + _inkRoom.right(),
            metrics.lineSpacing() + _inkRoom.top() + _inkRoom.bottom()};
}

int ElidedLabel::heightForWidth(int width) const {
    // Empty text still counts as one line, so the label keeps its height when cleared.
    return static_cast<int>(std::max<qsizetype>(1, lines(width).size())) * QFontMetrics(font()).lineSpacing() +
           _inkRoom.top() + _inkRoom.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    const int total = static_cast<int>(lines(width()).size()) * lineHeight;
    const int room = _inkRoom.top() + _inkRoom.bottom();
    // Centres text and ink room as one block, then steps past the top room. At height 40 with one
    // 16 px line and 2 px of room on both sides, this is (40 - 16 - 4) / 2 + 2 = 12.
    const int top = (_alignment & Qt::AlignVCenter ? (height() - total - room) / 2 : 0) + _inkRoom.top();
    toolkit::drawElidedLines(painter, QRectF(_inkRoom.left(), top, width() - _inkRoom.left() - _inkRoom.right(), total),
                             _text, font(), _color.isValid() ? _color : palette().color(QPalette::WindowText),
                             _maxLines, _alignment);
}

void ElidedLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        measureInk();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
