#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes the keychain-backed SecureStorage as the plug-in's facility.
void registerSecureStoragePlugin(velmora::engine::PluginRegistrar &registrar);
