/*
 * Registers a single KeychainSecureStorage with the default service name, so one KeyedLock orders
 * its operations.
 */
#include "secure_storage_plugin.h"

#include "keychain_secure_storage.h"

#include "engine/plugin_registry.h"

void registerSecureStoragePlugin(velmora::engine::PluginRegistrar &registrar) {
    registrar.publish<SecureStorage>(std::make_shared<KeychainSecureStorage>());
}
