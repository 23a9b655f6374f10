#include "webrtc_plugin.h"

#include "gst_peer_session.h"

#include "engine/plugin_registry.h"

void registerWebRtcPlugin(velmora::engine::PluginRegistrar &registrar) {
    registrar.publish<PeerEngine>(std::make_shared<GstPeerEngine>());
}
