#include "widgets/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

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
        QSizePolicy policy = sizePolicy();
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
    QStringList result;
    const QFontMetrics metrics(font());
    QTextLayout layout(_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < _maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == _maxLines - 1) {
            const QString rest = _text.mid(line.textStart());
            result << metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
        } else {
            result << _text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return result;
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = std::min(metrics.horizontalAdvance(_text) + 1, maximumWidth());
    return {width, _maxLines > 1 ? heightForWidth(width) : metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("…")) + 1, metrics.height()};
}

int ElidedLabel::heightForWidth(int width) const {
    return static_cast<int>(std::max<qsizetype>(1, lines(width).size())) * QFontMetrics(font()).height();
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(_color.isValid() ? _color : palette().color(QPalette::WindowText));
    const QStringList shown = lines(width());
    const int lineHeight = QFontMetrics(font()).height();
    const int total = static_cast<int>(shown.size()) * lineHeight;
    int y = _alignment & Qt::AlignVCenter ? (height() - total) / 2 : 0;
    for (const QString &line : shown) {
        painter.drawText(QRect(0, y, width(), lineHeight), static_cast<int>((_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), line);
        y += lineHeight;
    }
}

void ElidedLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
