#pragma once

#include <QString>

// The desktop portal (xdg-desktop-portal) on the session bus.
namespace desktop_portal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

// Whether the session bus has the portal, running or ready to start.
bool offered();

} // namespace desktop_portal
