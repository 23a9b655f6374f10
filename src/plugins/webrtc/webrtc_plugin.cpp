/*
 * Checks whether GStreamer offers the elements that a session needs and, when none is missing,
 * hands the registrar one shared engine, published under the PeerEngine interface rather than its
 * own class.
 */
#include "webrtc_plugin.h"

#include "gst_peer_session.h"

#include "engine/plugin_registry.h"

#include <QDebug>

void registerWebRtcPlugin(velmora::engine::PluginRegistrar &registrar) {
    // Without the elements a session needs, the application runs without calls.
    if (const QStringList missing = GstPeerEngine::missingElements(); !missing.isEmpty()) {
        qWarning().noquote() << "calls are off: GStreamer lacks" << missing.join(QStringLiteral(", "))
                             << "(packages gstreamer1.0-nice, gstreamer1.0-plugins-base, -good and -bad)";
        return;
    }
    registrar.publish<PeerEngine>(std::make_shared<GstPeerEngine>());
}
