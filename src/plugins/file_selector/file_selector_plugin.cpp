/*
 * Registers a single DesktopFileDialogs, which picks portal or Qt dialogs at each call.
 */
#include "file_selector_plugin.h"

#include "portal_file_dialogs.h"

#include "engine/plugin_registry.h"

void registerFileSelectorPlugin(velmora::engine::PluginRegistrar &registrar) {
    registrar.publish<FileDialogs>(std::make_shared<DesktopFileDialogs>());
}
