#include "plugins.h"

#include "audio_player_plugin.h"
#include "audio_recorder_plugin.h"
#include "emoji_picker_plugin.h"
#include "engine/plugin_registry.h"
#include "file_selector_plugin.h"
#include "inert_plugin.h"
#include "secure_storage_plugin.h"
#include "url_launcher_plugin.h"
#include "video_player_plugin.h"
#include "webrtc_plugin.h"

#include <array>

namespace runner {

namespace {

using Registration = void (*)(velmora::engine::PluginRegistrar &);

struct Plugin {
    const char *name;
    Registration registration;
};

// The fixed order of registration. A facility that is not available yet is
// an inert adapter: its channel answers every call as not implemented.
constexpr std::array<Plugin, 10> plugins{{
    {"audio_player", registerAudioPlayerPlugin},
    {"emoji_picker", registerEmojiPickerPlugin},
    {"file_selector", registerFileSelectorPlugin},
    {"push_core", registerInertPlugin},
    {"secure_storage", registerSecureStoragePlugin},
    {"webrtc", registerWebRtcPlugin},
    {"audio_recorder", registerAudioRecorderPlugin},
    {"url_launcher", registerUrlLauncherPlugin},
    {"share_sheet", registerInertPlugin},
    {"video_player", registerVideoPlayerPlugin},
}};

} // namespace

const QStringList &pluginOrder() {
    static const QStringList names = [] {
        QStringList list;
        for (const auto &plugin : plugins)
            list.append(QString::fromLatin1(plugin.name));
        return list;
    }();
    return names;
}

void registerAllPlugins(velmora::engine::PluginRegistry &registry) {
    // Their results are not examined: a plug-in that fails leaves its facility unset.
    for (const auto &plugin : plugins)
        plugin.registration(registry.registrarFor(QString::fromLatin1(plugin.name)));
}

} // namespace runner
