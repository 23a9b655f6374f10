/*
 * Asks the desktop portal over the session bus for the dark-mode and reduced-motion preferences.
 * Both queries go through readSetting, which makes a fresh blocking call each time and reports
 * every failure as no value, leaving the default to the caller.
 */
#include "desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

namespace toolkit {
namespace {

// One value of org.freedesktop.portal.Settings; the portal wraps it in one or two variants.
std::optional<QVariant> readSetting(const QString &group, const QString &key) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                               QStringLiteral("/org/freedesktop/portal/desktop"),
                                               QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << group << key;
    // Waits at most 500 ms; a timeout yields an error message, which the type check below turns
    // into none.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // Unwraps until a plain value is left, so the depth of nesting does not matter.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

std::optional<bool> desktopPrefersDark() {
    // 0 no preference, 1 dark, 2 light.
    const auto scheme = readSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
    if (!scheme || scheme->toUInt() == 0)
        return std::nullopt;
    // A value other than 0 or 1 counts as light.
    return scheme->toUInt() == 1;
}

std::optional<bool> desktopReducesMotion() {
    if (const auto reduced = readSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion")))
        return reduced->toUInt() == 1;
    // Asked only when the first key gave no value. Its sense is reversed: animations switched off
    // mean reduced motion.
    if (const auto animations = readSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")))
        return !animations->toBool();
    return std::nullopt;
}

} // namespace toolkit
