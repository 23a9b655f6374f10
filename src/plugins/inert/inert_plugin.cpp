/*
 * Sets one handler on the host side that replies notImplemented whatever the method, so a caller
 * gets an answer instead of silence.
 */
#include "inert_plugin.h"

#include "engine/messenger.h"
#include "engine/plugin_registry.h"

QString pluginChannelName(const QString &registrarName) { return QStringLiteral("velmora.plugins/") + registrarName; }

void registerInertPlugin(velmora::engine::PluginRegistrar &registrar) {
    using namespace velmora::engine;
    registrar.messenger().setHandler(Side::host, pluginChannelName(registrar.name()),
                                     [](const MethodCall &, Reply reply) { reply.notImplemented(); });
}
