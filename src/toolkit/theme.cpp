/*
 * Holds the process-wide theme and derives Qt fonts and a palette from it. setCurrent() stores the
 * new theme first, then updates the application's style and palette, and emits changed() last, so
 * listeners that call current() already get the new one. Before the first setCurrent(), current()
 * answers a default-built theme.
 */
#include "theme.h"

#include "app_style.h"

#include <QApplication>
#include <QGuiApplication>

namespace toolkit {
namespace {

// Built on first use, so it does not depend on the order of static initialisation across source
// files.
Theme &currentTheme() {
    static Theme theme;
    return theme;
}

struct StyleSpec {
    int pixelSize;
    QFont::Weight weight;
};

StyleSpec specOf(TextStyle style) {
    switch (style) {
    case TextStyle::titleLarge: return {22, QFont::Normal};
    case TextStyle::titleMedium: return {16, QFont::Medium};
    case TextStyle::bodyLarge: return {16, QFont::Normal};
    case TextStyle::bodyMedium: return {14, QFont::Normal};
    case TextStyle::bodySmall: return {12, QFont::Normal};
    case TextStyle::labelLarge: return {14, QFont::Medium};
    case TextStyle::labelSmall: return {11, QFont::Medium};
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // about a style that is not handled.
    return {14, QFont::Normal};
}

} // namespace

Theme::Theme() : _scheme(ColorScheme::fromSeed(0xFF1565C0, false, SchemeVariant::Fidelity)) {}

Theme::Theme(ColorScheme scheme, bool reduceMotion) : _scheme(scheme), _reduceMotion(reduceMotion) {}

const Theme &Theme::current() { return currentTheme(); }

void Theme::setCurrent(const Theme &theme) {
    currentTheme() = theme;
    // Without a QApplication, as in a program that has only a QCoreApplication, style and palette
    // are skipped, but the theme is still stored and announced.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // The toolkit's style goes with its first theme.
        AppStyle::install();
        QApplication::setPalette(theme.palette());
    }
    Q_EMIT ThemeNotifier::instance()->changed();
}

QFont Theme::font(TextStyle style) const {
    // The family and other traits come from the application font; only size and weight are
    // replaced.
    QFont font = QGuiApplication::font();
    const StyleSpec spec = specOf(style);
    font.setPixelSize(spec.pixelSize);
    font.setWeight(spec.weight);
    return font;
}

QPalette Theme::palette() const {
    using R = ColorRole;
    QPalette p;
    // All writes the active, inactive and disabled groups at once, so the disabled colours below
    // must be set after these calls or they would be overwritten.
    const auto set = [&p](QPalette::ColorRole qtRole, const QColor &c) { p.setColor(QPalette::All, qtRole, c); };
    set(QPalette::Window, color(R::surface));
    set(QPalette::WindowText, color(R::onSurface));
    set(QPalette::Base, color(R::surfaceContainerLowest));
    set(QPalette::AlternateBase, color(R::surfaceContainerLow));
    set(QPalette::Text, color(R::onSurface));
    set(QPalette::PlaceholderText, color(R::onSurfaceVariant));
    set(QPalette::Button, color(R::surfaceContainerHigh));
    set(QPalette::ButtonText, color(R::onSurface));
    set(QPalette::Highlight, color(R::primary));
    set(QPalette::HighlightedText, color(R::onPrimary));
    set(QPalette::Link, color(R::primary));
    set(QPalette::ToolTipBase, color(R::inverseSurface));
    set(QPalette::ToolTipText, color(R::inverseOnSurface));
    set(QPalette::Mid, color(R::outlineVariant));
    set(QPalette::Dark, color(R::outline));
    set(QPalette::Light, color(R::surfaceBright));
    QColor disabled = color(R::onSurface);
    disabled.setAlphaF(0.38);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

ThemeNotifier *ThemeNotifier::instance() {
    static ThemeNotifier notifier;
    return &notifier;
}

} // namespace toolkit
