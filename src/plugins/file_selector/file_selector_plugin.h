#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes the desktop's file dialogs as the FileDialogs facility.
void registerFileSelectorPlugin(velmora::engine::PluginRegistrar &registrar);
