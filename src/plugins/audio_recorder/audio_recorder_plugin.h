#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes the GStreamer recorder as the AudioRecorders facility.
void registerAudioRecorderPlugin(velmora::engine::PluginRegistrar &registrar);
