#pragma once

#include "color/color_scheme.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>

namespace toolkit {

// The type scale of the screens.
enum class TextStyle { titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall, labelLarge, labelSmall };

// What the screens paint with: a colour scheme, a type scale and whether
// animations are reduced.
class Theme {
public:
    Theme();
    Theme(ColorScheme scheme, bool reduceMotion);

    // The process's current theme; widgets read it when they paint.
    static const Theme &current();
    // Replaces the current theme, applies its palette to the application and
    // tells every listener of ThemeNotifier.
    static void setCurrent(const Theme &theme);

    const ColorScheme &scheme() const { return _scheme; }
    ColorScheme &scheme() { return _scheme; }
    QColor color(ColorRole role) const { return QColor::fromRgba(_scheme[role]); }
    bool dark() const { return _scheme.dark(); }
    bool reduceMotion() const { return _reduceMotion; }
    void setReduceMotion(bool reduce) { _reduceMotion = reduce; }

    // The application font at a size and weight of the type scale.
    QFont font(TextStyle style) const;
    // The scheme mapped onto Qt's palette roles, for the stock widgets.
    QPalette palette() const;

private:
    ColorScheme _scheme;
    bool _reduceMotion = false;
};

// Announces theme changes to widgets that cache something derived from it.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier *instance();

Q_SIGNALS:
    void changed();
};

} // namespace toolkit
