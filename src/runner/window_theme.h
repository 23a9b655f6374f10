#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace runner {

enum class ColorScheme { light, dark };

// The user's light or dark preference for the window: the desktop portal's
// "color-scheme" setting when the portal answers with a preference, else the
// lightness of the current palette. Changes of the portal's setting are
// followed while the program runs.
class WindowTheme : public QObject {
    Q_OBJECT
public:
    explicit WindowTheme(QObject *parent = nullptr);

    ColorScheme scheme() const { return _scheme; }
    // The portal's value read as a preference: 1 dark, 2 light, anything else none.
    static std::optional<ColorScheme> fromPortalValue(uint value);

Q_SIGNALS:
    void schemeChanged(ColorScheme scheme);

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    static ColorScheme fromPalette();
    void set(ColorScheme scheme);

    ColorScheme _scheme;
};

// Gives the application the palette of the scheme (the window frame and every
// widget drawn with the palette's colours follow it).
void applyColorScheme(ColorScheme scheme);

} // namespace runner
