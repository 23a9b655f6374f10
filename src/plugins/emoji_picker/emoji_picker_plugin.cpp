/*
 * Calls the picker's preload, then publishes one shared picker that is given the default path for
 * recent emoji.
 */
#include "emoji_picker_plugin.h"

#include "emoji_recents.h"
#include "installed_emoji_picker.h"

#include "engine/plugin_registry.h"

void registerEmojiPickerPlugin(velmora::engine::PluginRegistrar &registrar) {
    InstalledEmojiPicker::preload();
    registrar.publish<EmojiPicker>(std::make_shared<InstalledEmojiPicker>(defaultEmojiRecentsPath()));
}
