/*
 * Builds small widgets for the encryption set-up screens: an icon on a tinted disc, rows that pair
 * an icon or a number with text, and a busy bar. The functions return widgets without a parent, so
 * the caller has to place them in a layout or give them one. The disc's colour and the row icon's
 * colour are fixed at construction, while the number disc reads the theme at each paint.
 */
#include "screens/encryption/setup_parts.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

IconDisc::IconDisc(const QString &icon, int iconSize, int radius, const QColor &color, QWidget *parent)
    : QWidget(parent), _icon(icon), _iconSize(iconSize), _color(color) {
    // The widget is exactly the disc's bounding square, so paintEvent can fill rect() and centre
    // the icon from the width and height.
    setFixedSize(2 * radius, 2 * radius);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconDisc::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = _color;
    // Only this copy is made translucent; the icon is painted with the full _color.
    tint.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(rect());
    // Dividing by 2.0 keeps half pixels: radius 20 with an icon of 23 starts the box at 8.5.
    const QRectF box((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize, _iconSize);
    toolkit::paintIcon(painter, box, _icon, _color);
}

QWidget *setupPoint(const QString &icon, const QString &text) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *glyph = new QLabel;
    glyph->setPixmap(toolkit::icon(icon, Theme::current().color(ColorRole::primary), 22).pixmap(22, 22));
    glyph->setFixedSize(22, 22);
    // Top alignment keeps the icon beside the first line when the text runs over several.
    layout->addWidget(glyph, 0, Qt::AlignTop);
    layout->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurface), 1);
    return row;
}

namespace {

// The step's number in bold on a primary disc of radius 11.
class NumberDisc : public QWidget {
public:
    explicit NumberDisc(int number) : _number(QString::number(number)) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ColorRole::primary));
        painter.drawEllipse(rect());
        QFont font = theme.font(TextStyle::labelSmall);
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(theme.color(ColorRole::onPrimary));
        painter.drawText(rect(), Qt::AlignCenter, _number);
    }

private:
    QString _number;
};

} // namespace

QWidget *numberedStep(int number, const QString &text) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new NumberDisc(number), 0, Qt::AlignTop);
    layout->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurface), 1);
    return row;
}

QWidget *thinProgressBar() {
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("setup-progress"));
    // An equal minimum and maximum put QProgressBar in its busy state, with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}
