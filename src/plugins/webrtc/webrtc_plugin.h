#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes the GStreamer peer engine as the plug-in's facility: with it the
// application has calls. Where GStreamer lacks an element that sessions need,
// nothing is published and the log says which.
void registerWebRtcPlugin(velmora::engine::PluginRegistrar &registrar);
