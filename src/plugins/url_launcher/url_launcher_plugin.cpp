/*
 * Registers a single DesktopUrlLauncher, which chooses the portal or xdg-open at each launch.
 */
#include "url_launcher_plugin.h"

#include "desktop_url_launcher.h"

#include "engine/plugin_registry.h"

void registerUrlLauncherPlugin(velmora::engine::PluginRegistrar &registrar) {
    registrar.publish<UrlLauncher>(std::make_shared<DesktopUrlLauncher>());
}
