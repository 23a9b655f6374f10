#include "screens/profile/profile_parts.h"

#include "toolkit/focus_ring.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "api/conversation.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// The warning amber, darker on light and lighter on dark surfaces, so that
// its text reads at 4.5:1 (the plain #B26A00 reaches 4.0:1 and 4.4:1).
QColor amber(const Theme &theme) { return theme.dark() ? QColor(0xE0, 0x9A, 0x2E) : QColor(0x9A, 0x5B, 0x00); }

// The tint of a pressed or hovered control drawn over its shape.
void paintState(QPainter &painter, const QAbstractButton &button, const QPainterPath &shape) {
    if (!button.isEnabled() || !(button.underMouse() || button.isDown()))
        return;
    QColor state = Theme::current().color(ColorRole::onSurface);
    state.setAlphaF(button.isDown() ? 0.12 : 0.08);
    painter.fillPath(shape, state);
}

} // namespace

PresenceLine::PresenceLine(bool online, const QString &text, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profile-presence"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *dot = new QLabel(this);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                           .arg(online ? QStringLiteral("#2E9E4F")
                                       : Theme::current().color(ColorRole::outline).name()));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
}

VerifiedLine::VerifiedLine(bool verified, const QString &text, QWidget *parent)
    : QAbstractButton(parent), _verified(verified) {
    setObjectName(QStringLiteral("profile-verified"));
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    QFont medium = Theme::current().font(TextStyle::labelLarge);
    medium.setWeight(QFont::Medium);
    setFont(medium);
}

QSize VerifiedLine::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 18 + 6 + 24, 32}; }

void VerifiedLine::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    const QColor color = _verified ? e2eeGreen(theme) : amber(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 16, 16);
    paintState(painter, *this, pill);
    toolkit::paintIcon(painter, QRectF(12, (height() - 18) / 2.0, 18, 18),
                       _verified ? QStringLiteral("verified") : QStringLiteral("warning_amber"), color);
    painter.setPen(color);
    painter.drawText(rect().adjusted(12 + 18 + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    toolkit::paintFocusRing(painter, *this, pill);
}

RequestSentChip::RequestSentChip(const QString &text, QWidget *parent) : QWidget(parent), _text(text) {
    setObjectName(QStringLiteral("profile-request-sent"));
    setAccessibleName(text);
    setFont(Theme::current().font(TextStyle::labelLarge));
}

QSize RequestSentChip::sizeHint() const {
    return {fontMetrics().horizontalAdvance(_text) + 16 + 18 + 8 + 16, 36};
}

void RequestSentChip::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath chip;
    chip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(chip, theme.color(ColorRole::secondaryContainer));
    const QColor ink = theme.color(ColorRole::onSecondaryContainer);
    toolkit::paintIcon(painter, QRectF(16, (height() - 18) / 2.0, 18, 18), QStringLiteral("schedule"), ink);
    painter.setPen(ink);
    painter.drawText(rect().adjusted(16 + 18 + 8, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     _text);
}

ProfileActionButton::ProfileActionButton(const QString &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), _icon(icon) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMaximumWidth(110);
    setFont(Theme::current().font(TextStyle::labelLarge));
}

void ProfileActionButton::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.setPen(QPen(theme.color(ColorRole::outlineVariant), 1));
    painter.drawPath(box);
    paintState(painter, *this, box);
    QColor ink = theme.color(ColorRole::primary);
    QColor labelInk = theme.color(ColorRole::onSurface);
    if (!isEnabled()) {
        ink = theme.color(ColorRole::onSurface);
        ink.setAlphaF(0.38);
        labelInk = ink;
    }
    toolkit::paintIcon(painter, QRectF((width() - 26) / 2.0, 12, 26, 26), _icon, ink);
    painter.setPen(labelInk);
    const QRect label = rect().adjusted(6, 44, -6, -8);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                     fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
    toolkit::paintFocusRing(painter, *this, box);
}

CommonGroupRow::CommonGroupRow(const Conversation &group, qint64 myId, const QString &members, QWidget *parent)
    : QAbstractButton(parent) {
    const QString title = group.displayTitle(myId);
    setAccessibleName(title + QStringLiteral(", ") + members);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    AvatarSpec spec;
    spec.name = title;
    spec.radius = 20;
    spec.group = true;
    spec.conversationId = group.id;
    row->addWidget(new Avatar(spec, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ElidedLabel(title, this);
    name->setFont(Theme::current().font(TextStyle::bodyLarge));
    texts->addWidget(name);
    auto *count = new ElidedLabel(members, this);
    count->setFont(Theme::current().font(TextStyle::bodySmall));
    count->setColor(Theme::current().color(ColorRole::onSurfaceVariant));
    texts->addWidget(count);
    row->addLayout(texts, 1);
    row->addWidget(new SettingsChevron(true, this));
    for (QWidget *part : findChildren<QWidget *>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize CommonGroupRow::sizeHint() const { return {layout()->sizeHint().width(), std::max(60, layout()->sizeHint().height())}; }

void CommonGroupRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    paintState(painter, *this, shape);
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
    toolkit::paintFocusRing(painter, *this, ring);
}

ProfileTextAction::ProfileTextAction(const QString &title, bool destructive, QWidget *parent)
    : QAbstractButton(parent), _destructive(destructive) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    QFont medium = Theme::current().font(TextStyle::bodyLarge);
    medium.setWeight(QFont::Medium);
    setFont(medium);
}

QSize ProfileTextAction::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 32, 52}; }

void ProfileTextAction::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRect(QRectF(rect()));
    paintState(painter, *this, shape);
    painter.setPen(theme.color(_destructive ? ColorRole::error : ColorRole::primary));
    const QRect box = rect().adjusted(16, 0, -16, 0);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
    toolkit::paintFocusRing(painter, *this, ring);
}
