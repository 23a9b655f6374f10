#pragma once

#include <QString>
#include <QUrl>

#include <memory>

// Whether the application may hand the address to the desktop: web pages
// (http and https, with a host) and mail addresses (mailto). Both the
// application and the URL launcher plug-in check it.
inline bool isLaunchable(const QUrl &url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// The platform's URL launcher (a plug-in): opens an address in the
// desktop's browser or mail program.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when the address is refused or nothing could open it.
    virtual bool launch(const QUrl &url) = 0;
};

// The launcher of the process, installed by the host; none at first.
void installUrlLauncher(std::shared_ptr<UrlLauncher> launcher);
// Opens the address outside the application; false when it is refused or
// there is no launcher.
bool openExternal(const QUrl &url);
