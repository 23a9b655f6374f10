/*
 * Builds the card as a single column: title, body and a gap go in first, addMiddle inserts below
 * them at a remembered index, and addChoice appends its buttons at the end. Because of that index,
 * middle widgets stay above the choices whichever method is called first.
 */
#include "calls/ui/call_card.h"

#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

CallCard::CallCard(const QString &title, const QString &body, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("call-card"));
    setMaximumWidth(400);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 20, 20, 16);
    _column->setSpacing(8);
    _column->addWidget(plainTextLabel(title, TextStyle::titleMedium, ColorRole::onSurface));
    _column->addWidget(plainTextLabel(body, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    _column->addSpacing(8);
    // The two labels and the spacer make three layout items, so the first middle widget goes in at
    // index 3 and, after the increment in addMiddle, the second at 4.
    _middleAt = _column->count();
}

void CallCard::addMiddle(QWidget *widget) { _column->insertWidget(_middleAt++, widget); }

void CallCard::addChoice(const QString &key, const QString &label, Choice kind, std::function<void()> action) {
    const Theme &theme = Theme::current();
    auto *button = new KitButton(label, kind == Choice::danger ? KitButton::Style::text : KitButton::Style::filled, this);
    button->setObjectName(key);
    if (kind == Choice::danger)
        button->setAccent(theme.color(ColorRole::error));
    else if (kind == Choice::plain)
        button->setAccent(theme.color(ColorRole::surfaceContainerHighest), theme.color(ColorRole::onSurface));
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    _column->addWidget(button);
}

void CallCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
    QColor shadow = Theme::current().color(ColorRole::shadow);
    shadow.setAlphaF(0.18);
    // The shadow has to be filled before the surface, which then covers all of it but the strip
    // showing below the card's lower edge.
    painter.fillPath(shape.translated(0, 2), shadow);
    painter.fillPath(shape, Theme::current().color(ColorRole::surfaceContainerHigh));
}
