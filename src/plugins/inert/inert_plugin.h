#pragma once

#include <QString>

namespace velmora::engine {
class PluginRegistrar;
}

// The channel of a plug-in: "velmora.plugins/" and its registrar name.
QString pluginChannelName(const QString &registrarName);
// A plug-in whose facility is not available on this system: it serves its
// channel and answers every call as not implemented.
void registerInertPlugin(velmora::engine::PluginRegistrar &registrar);
