#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes the Qt Multimedia video player as the VideoPlayers facility.
void registerVideoPlayerPlugin(velmora::engine::PluginRegistrar &registrar);
