#pragma once

#include <QStringList>

namespace velmora::engine {
class PluginRegistry;
}

namespace runner {

// Registrar names of the plug-ins, in the order they are registered.
const QStringList &pluginOrder();
// Registers every plug-in with the engine, in that order.
void registerAllPlugins(velmora::engine::PluginRegistry &plugins);

} // namespace runner
