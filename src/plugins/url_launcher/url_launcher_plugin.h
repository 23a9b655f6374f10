#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes the desktop's URL launcher as the UrlLauncher facility.
void registerUrlLauncherPlugin(velmora::engine::PluginRegistrar &registrar);
