/*
 * Finds out whether the user prefers dark or light and gives the application a matching palette.
 * The desktop portal is asked once at construction and its change signal is followed afterwards;
 * where it states no preference, the lightness of the desktop's palette decides. That palette is
 * remembered on first use, so it has to be read before a scheme is applied. WindowTheme only
 * reports the scheme, and applyColorScheme sets the palette.
 */
#include "window_theme.h"

#include "runner_logging.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPalette>
#include <QStyle>

namespace runner {

namespace {

const auto portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const auto appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const auto schemeKey = QStringLiteral("color-scheme");
constexpr int portalTimeoutMs = 500;

// The value inside the portal's answer, which wraps it in one or two variants.
uint unwrap(QVariant value) {
    // Peels off variants until a plain value is left, however many there are. A value that is no
    // number becomes 0, which reads as no preference.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}

std::optional<ColorScheme> readPortal() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    auto request = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    request << appearanceGroup << schemeKey;
    // Blocks the calling thread for at most half a second. An error or a timeout comes back as a
    // message of another type, and the palette decides instead.
    const QDBusMessage answer = bus.call(request, QDBus::Block, portalTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    return WindowTheme::fromPortalValue(unwrap(answer.arguments().constFirst()));
}

// Lightness runs from 0 to 255, so 128 splits it in half. The window colour of darkPalette has
// lightness 34 and counts as dark.
bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightness() < 128; }

// The palette the desktop gave the application, before any scheme was applied.
const QPalette &desktopPalette() {
    static const QPalette palette = QApplication::palette();
    return palette;
}

QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x20, 0x21, 0x24), base(0x17, 0x18, 0x1b), text(0xe8, 0xea, 0xed);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0xa0, 0xa6));
    palette.setColor(QPalette::Highlight, QColor(0x8a, 0xb4, 0xf8));
    palette.setColor(QPalette::HighlightedText, base);
    // The calls above set a colour for all states, so the disabled ones must come after them or be
    // overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x74, 0x78));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x74, 0x78));
    return palette;
}

} // namespace

// The fallback is worked out even when the portal answers, so constructing this object also stores
// the desktop's palette.
WindowTheme::WindowTheme(QObject *parent) : QObject(parent), _scheme(readPortal().value_or(fromPalette())) {
    QDBusConnection::sessionBus().connect(portalService, portalPath, settingsInterface,
                                          QStringLiteral("SettingChanged"), this,
                                          SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
}

std::optional<ColorScheme> WindowTheme::fromPortalValue(uint value) {
    switch (value) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return std::nullopt;
    }
}

ColorScheme WindowTheme::fromPalette() { return isDark(desktopPalette()) ? ColorScheme::dark : ColorScheme::light; }

void WindowTheme::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    // The signal is sent for other settings as well. When the preference is withdrawn, the scheme
    // returns to what the desktop's palette suggests.
    if (group != appearanceGroup || key != schemeKey)
        return;
    set(fromPortalValue(unwrap(value.variant())).value_or(fromPalette()));
}

void WindowTheme::set(ColorScheme scheme) {
    if (scheme == _scheme)
        return;
    // Stored before the signal, so that a slot calling scheme() sees the new value. A repeated
    // report of the same scheme emits nothing.
    _scheme = scheme;
    qCDebug(lcRunner) << "colour scheme now" << (scheme == ColorScheme::dark ? "dark" : "light");
    Q_EMIT schemeChanged(scheme);
}

void applyColorScheme(ColorScheme scheme) {
    // The desktop's own palette where it already matches the scheme.
    const QPalette &desktop = desktopPalette();
    // Compares two yes-or-no answers: a light desktop with the light scheme gives false == false
    // and keeps the desktop's palette, while a dark desktop with the light scheme falls through to
    // the style's standard one.
    if (isDark(desktop) == (scheme == ColorScheme::dark))
        QApplication::setPalette(desktop);
    else
        QApplication::setPalette(scheme == ColorScheme::dark ? darkPalette()
                                                             : QApplication::style()->standardPalette());
}

} // namespace runner
