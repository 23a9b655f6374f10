#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes the GStreamer audio player as the AudioPlayers facility.
void registerAudioPlayerPlugin(velmora::engine::PluginRegistrar &registrar);
