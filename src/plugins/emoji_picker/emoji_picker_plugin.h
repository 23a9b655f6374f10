#pragma once

namespace velmora::engine {
class PluginRegistrar;
}

// Publishes our own emoji picker as the EmojiPicker facility.
void registerEmojiPickerPlugin(velmora::engine::PluginRegistrar &registrar);
