/*
 * Makes a parentless tool button for the caller to place, its icon tinted once from the theme in
 * force at the call and its key set as object name.
 */
#include "widgets/bar_icon_button.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QToolButton>

QToolButton *barIconButton(const QString &icon, const QString &label, const QString &key) {
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setIcon(toolkit::icon(icon, toolkit::Theme::current().color(toolkit::ColorRole::onSurfaceVariant)));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}
