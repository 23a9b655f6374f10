/*
 * Checks the address with isLaunchable, encodes it and hands it to the portal or to xdg-open. True
 * means that the message was queued or the process started, not that anything has opened.
 */
#include "desktop_url_launcher.h"

#include "desktop_portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QProcess>
#include <QVariantMap>

bool DesktopUrlLauncher::launch(const QUrl &url) {
    if (!isLaunchable(url)) {
        // Only the scheme is logged, which keeps the rest of the address out of the log.
        qWarning() << "url launcher: refused an address of scheme" << url.scheme();
        return false;
    }
    const QString address = QString::fromUtf8(url.toEncoded());
    if (desktop_portal::offered()) {
        QDBusMessage open = QDBusMessage::createMethodCall(desktop_portal::service, desktop_portal::path,
                                                           QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                           QStringLiteral("OpenURI"));
        open << QString() << address << QVariantMap();
        return QDBusConnection::sessionBus().send(open);
    }
    // The address is one argument: no shell ever reads it.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {address});
}
