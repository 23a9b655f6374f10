/*
 * Lays out a pill of quick reactions and paints its background, its emoji buttons and their hover
 * growth. The bar itself keeps no state: it hands each button a copy of the handler it needs, and
 * a click goes straight to that handler. An emoji button holds whether it is selected and its
 * current scale, which the hover animation writes and painting reads.
 */
#include "widgets/reaction_bar.h"

#include "l10n/l10n.h"
#include "toolkit/accessibility.h"
#include "toolkit/emoji_glyphs.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

constexpr int buttonSize = 40;
constexpr int emojiSize = 24;
// At full growth the emoji is 24 × 1.3 = 31.2 px, which still fits the 40 px button.
constexpr qreal hoveredScale = 1.3;
constexpr std::chrono::milliseconds scaleTime{120};

QToolButton *barButton(const QString &key, const QString &icon, const QString &label, std::function<void()> onTap,
                       QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setFixedSize(buttonSize, buttonSize);
    button->setIcon(toolkit::icon(icon, Theme::current().color(ColorRole::onSurfaceVariant), 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(label);
    button->setAccessibleName(label);
    // The button is also the connection's context, so the handler is released along with it.
    QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

}  // namespace

ReactionBar::ReactionBar(QStringList reactions, QSet<QString> selected, Handlers handlers, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reaction-bar"));
    // The pill leaves the corners of the rectangle unpainted, and they must show what lies behind
    // the bar.
    setAttribute(Qt::WA_TranslucentBackground);
    const QLocale here = locale();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    for (const QString &emoji : reactions) {
        auto onReact = handlers.onReact;
        // The button's callback takes no argument, so the lambda carries its own copies of the
        // handler and the emoji; the loop's variables are gone by the time of a click.
        row->addWidget(new ReactionEmojiButton(emoji, selected.contains(emoji), [onReact, emoji] { onReact(emoji); }, this));
    }
    // This button is added without a test, so onMore must be set, as must onReact when there are
    // reactions.
    row->addWidget(barButton(QStringLiteral("more-reactions"), QStringLiteral("add_reaction"),
                             l10n::tr(here, QStringLiteral("more_reactions")), handlers.onMore, this));
    // The divider appears when at least one of the optional buttons follows, so it never ends the
    // row.
    if (handlers.onReply || handlers.onMoreActions) {
        auto *divider = new QWidget(this);
        divider->setObjectName(QStringLiteral("reaction-bar-divider"));
        divider->setFixedSize(1, 24);
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, Theme::current().color(ColorRole::outlineVariant));
        divider->setPalette(palette);
        // The line is decoration only and would be an empty stop for a screen reader.
        toolkit::hideFromAccessibility(divider);
        row->addWidget(divider);
    }
    if (handlers.onReply)
        row->addWidget(barButton(QStringLiteral("reply"), QStringLiteral("reply"),
                                 l10n::tr(here, QStringLiteral("reply")), handlers.onReply, this));
    if (handlers.onMoreActions)
        row->addWidget(barButton(QStringLiteral("more-actions"), QStringLiteral("more_vert"),
                                 l10n::tr(here, QStringLiteral("more_actions")), handlers.onMoreActions, this));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
}

void ReactionBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::current().color(ColorRole::surfaceContainerHigh));
    // The half pixel at each side keeps the smoothed edge inside the widget. Half the height as
    // radius makes the ends full semicircles.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

ReactionEmojiButton::ReactionEmojiButton(QString emoji, bool selected, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), _emoji(std::move(emoji)), _selected(selected) {
    // The emoji is part of the name, so the buttons of one bar can be told apart by their keys.
    setObjectName(QStringLiteral("react:") + _emoji);
    setFixedSize(buttonSize, buttonSize);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_emoji);
    // A screen reader reads a toggle button, pressed for the emoji the user has already chosen.
    setCheckable(true);
    setChecked(selected);
    toolkit::setAccessibleRole(this, QAccessible::Button);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

// Animates from the present scale, not from a fixed start: a pointer that leaves at 1.15 makes the
// emoji shrink from 1.15 to 1.0 without a jump.
void ReactionEmojiButton::setHovered(bool on) {
    // A repeated state must not start the animation again.
    if (_hovered == on)
        return;
    _hovered = on;
    toolkit::motion::animate(this, _scale, on ? hoveredScale : 1.0, scaleTime, [this](const QVariant &value) {
        _scale = value.toReal();
        // Each step needs its own repaint, since painting reads the scale.
        update();
    });
}

void ReactionEmojiButton::enterEvent(QEnterEvent *) { setHovered(true); }

void ReactionEmojiButton::leaveEvent(QEvent *) { setHovered(false); }

void ReactionEmojiButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme &theme = Theme::current();
    if (_selected || hasFocus()) {
        painter.setPen(hasFocus() ? QPen(theme.color(ColorRole::primary), 2) : Qt::NoPen);
        painter.setBrush(_selected ? theme.color(ColorRole::secondaryContainer) : Qt::transparent);
        // The 2 px focus ring is centred on the ellipse's edge, so an inset of 1 px keeps it whole
        // inside the 40 px button.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    toolkit::emoji_glyphs::drawCentred(painter, rect(), _emoji, emojiSize, _scale);
}
