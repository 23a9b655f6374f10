/*
 * Keeps the process's one launcher in a static created on first use, and hands it an address only
 * after isLaunchable() accepts it. Installing a null pointer takes the launcher away, and opening
 * then answers false.
 */
#include "platform/url_launcher.h"

#include "platform/platform_logging.h"

namespace {

std::shared_ptr<UrlLauncher> &installedLauncher() {
    static std::shared_ptr<UrlLauncher> launcher;
    return launcher;
}

} // namespace

void installUrlLauncher(std::shared_ptr<UrlLauncher> launcher) { installedLauncher() = std::move(launcher); }

bool openExternal(const QUrl &url) {
    if (!isLaunchable(url)) {
        qCWarning(lcPlatform) << "refused to open an address of scheme" << url.scheme();
        return false;
    }
    const auto &launcher = installedLauncher();
    if (!launcher) {
        qCWarning(lcPlatform) << "no URL launcher: the address is not opened";
        return false;
    }
    return launcher->launch(url);
}
