#include "widgets/elided_label.h"

#include "toolkit/elided_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), _text(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void ElidedLabel::setText(const QString &text) {
    _text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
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

QStringList ElidedLabel::lines(int width) const { return toolkit::elidedLines(_text, font(), width, _maxLines); }

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = std::min(metrics.horizontalAdvance(_text) + 1, maximumWidth());
    return {width, _maxLines > 1 ? heightForWidth(width) : metrics.lineSpacing()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 1, metrics.lineSpacing()};
}

int ElidedLabel::heightForWidth(int width) const {
    return static_cast<int>(std::max<qsizetype>(1, lines(width).size())) * QFontMetrics(font()).lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    const int total = static_cast<int>(lines(width()).size()) * lineHeight;
    const int top = _alignment & Qt::AlignVCenter ? (height() - total) / 2 : 0;
    toolkit::drawElidedLines(painter, QRectF(0, top, width(), total), _text, font(),
                             _color.isValid() ? _color : palette().color(QPalette::WindowText), _maxLines, _alignment);
}

void ElidedLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
