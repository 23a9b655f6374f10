/*
 * Hands out one registrar per name, created and added to the order at the first request.
 */
#include "plugin_registry.h"

namespace velmora::engine {

PluginRegistrar &PluginRegistry::registrarFor(const QString &name) {
    auto &slot = _registrars[name];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(name, _messenger);
        _order.append(name);
    }
    return *slot;
}

} // namespace velmora::engine
