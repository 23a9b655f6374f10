/*
 * Builds one settings row out of labels and optional views, and makes it behave as a button when
 * it has a tap callback. The constructor lays everything out and records in _tappable whether
 * there is a callback; painting and key handling later depend on that flag. Mouse clicks, the keys
 * of QAbstractButton and the added Return and Enter all end in the clicked signal, which runs the
 * callback. The row draws only the tints and the focus ring, while its child widgets show the
 * content.
 */
#include "widgets/settings_row.h"

#include "toolkit/accessibility.h"
#include "toolkit/focus_ring.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/settings_card.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int kIconSize = 24;

QLabel *rowIcon(const QString &name, const QColor &colour) {
    auto *label = new QLabel;
    label->setPixmap(toolkit::icon(name, colour, kIconSize).pixmap(kIconSize, kIconSize));
    label->setFixedSize(kIconSize, kIconSize);
    toolkit::hideFromAccessibility(label);
    return label;
}

} // namespace

SettingsChevron::SettingsChevron(bool enabled, QWidget *parent) : QLabel(parent) {
    const Theme &theme = Theme::current();
    QColor colour = theme.color(ColorRole::onSurfaceVariant);
    // The palette's disabled group supplies the colour here; the label itself is not disabled.
    if (!enabled)
        colour = theme.palette().color(QPalette::Disabled, QPalette::WindowText);
    setObjectName(QStringLiteral("settings-chevron"));
    setPixmap(toolkit::icon(QStringLiteral("chevron_right"), colour, kIconSize).pixmap(kIconSize, kIconSize));
    setFixedSize(kIconSize, kIconSize);
    toolkit::hideFromAccessibility(this);
}

// _tappable is set in the initialiser list, before onTap is moved into the connection and can no
// longer be tested.
SettingsRow::SettingsRow(Options options, QWidget *parent)
    : QAbstractButton(parent), _selected(options.selected), _tappable(bool(options.onTap)) {
    const Theme &theme = Theme::current();
    // Danger wins over a given iconColor. The colour applies to the named icon only; a leading
    // view keeps its own look.
    const QColor iconColour = options.danger ? theme.color(ColorRole::error)
                                             : options.iconColor.value_or(theme.color(ColorRole::primary));
    // The button has no text of its own, as the title is in a child label, so the name has to be
    // set for screen readers.
    setAccessibleName(options.title);
    setAccessibleDescription(options.subtitle);
    setMinimumHeight(56);
    if (_tappable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QAbstractButton::clicked, this, std::move(options.onTap));
    } else {
        setFocusPolicy(Qt::NoFocus);
        // A row that does nothing is announced as a list item rather than as a button.
        toolkit::setAccessibleRole(this, QAccessible::ListItem);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    // A leading view takes precedence over the icon. With neither, the texts start right at the
    // margin of 16; with an icon they start at 16 + 24 + 16 = 56, the default divider indent of a
    // card.
    if (options.leading)
        layout->addWidget(options.leading, 0, Qt::AlignVCenter);
    else if (!options.icon.isEmpty())
        layout->addWidget(rowIcon(options.icon, iconColour), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A wrapping label asks for a width that fits its text on few lines:
    // in a narrow column it wraps further instead.
    const auto wrapping = [](QLabel *label) {
        label->setMinimumWidth(1);
        return label;
    };
    texts->addWidget(wrapping(plainTextLabel(options.title,
                                             options.largeTitle ? TextStyle::titleLarge : TextStyle::bodyLarge,
                                             options.danger ? ColorRole::error : ColorRole::onSurface)));
    if (!options.subtitle.isEmpty())
        texts->addWidget(
            wrapping(plainTextLabel(options.subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant)));
    if (options.below)
        texts->addWidget(options.below);
    layout->addLayout(texts, 1);
    if (options.trailing || options.chevron) {
        auto *end = new QHBoxLayout;
        end->setSpacing(4);
        if (options.trailing)
            end->addWidget(options.trailing, 0, Qt::AlignVCenter);
        if (options.chevron)
            end->addWidget(new SettingsChevron, 0, Qt::AlignVCenter);
        layout->addLayout(end);
    }
}

void SettingsRow::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keeps the tints inside the card's rounded corners on its first and last rows.
    const QPainterPath shape = SettingsCard::clipFor(this);
    painter.setClipPath(shape);
    if (_selected) {
        QColor tint = theme.color(ColorRole::primary);
        tint.setAlphaF(0.1F);
        painter.fillRect(rect(), tint);
    }
    // Drawn over the selection tint, so a selected row still reacts. Pressed takes precedence over
    // hovered: 12 % instead of 8 %.
    if (_tappable && (underMouse() || isDown())) {
        QColor state = theme.color(ColorRole::onSurface);
        state.setAlphaF(isDown() ? 0.12F : 0.08F);
        painter.fillRect(rect(), state);
    }
    // The ring is drawn without the card's clip, so its corners are not cut off. Its path lies 1
    // inside the row: 376 by 56 gives 374 by 54.
    painter.setClipping(false);
    QPainterPath outline;
    outline.addRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    toolkit::paintFocusRing(painter, *this, outline);
}

void SettingsRow::keyPressEvent(QKeyEvent *event) {
    // QAbstractButton leaves Return and Enter unhandled. Other keys, such as Space, go to the base
    // class.
    if (_tappable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

void SettingsRow::enterEvent(QEnterEvent *event) {
    // Repaints for the hover tint, which paintEvent() derives from underMouse().
    update();
    QAbstractButton::enterEvent(event);
}

void SettingsRow::leaveEvent(QEvent *event) {
    // Repaints again so the hover tint goes when the pointer leaves.
    update();
    QAbstractButton::leaveEvent(event);
}
