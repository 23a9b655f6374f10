#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes the GStreamer peer engine as the plug-in's facility: with it the
// application has calls.
void registerWebRtcPlugin(velmora::engine::PluginRegistrar &registrar);
