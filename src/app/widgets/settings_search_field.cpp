/*
 * Creates a pill-shaped search input in the colours of the settings cards, with text colours from
 * the palette and the shape and fill from a style sheet.
 */
#include "widgets/settings_search_field.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/settings_colors.h"

#include <QLineEdit>

using toolkit::ColorRole;

// Returns a field without a parent, so the caller has to place it in a layout or own it. The key
// becomes its object name.
QLineEdit *settingsSearchField(const QString &key, const QString &hint) {
    const toolkit::Theme &theme = toolkit::Theme::current();
    auto *field = new QLineEdit;
    field->setObjectName(key);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->addAction(toolkit::icon(QStringLiteral("search"), theme.color(ColorRole::onSurfaceVariant), 20),
                     QLineEdit::LeadingPosition);
    nameFieldIcons(field);
    field->setFixedHeight(48);
    QPalette colors = field->palette();
    colors.setColor(QPalette::Text, theme.color(ColorRole::onSurface));
    colors.setColor(QPalette::PlaceholderText, theme.color(ColorRole::onSurfaceVariant));
    field->setPalette(colors);
    // The radius of 24 is half the fixed height of 48, which makes the ends round; change both
    // together.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 24px; padding: 0 12px; background: %1; }")
                             .arg(settingsCardColor(theme.scheme()).name()));
    return field;
}
