#include "video_player_plugin.h"

#include "qt_video_player.h"

#include "engine/plugin_registry.h"

void registerVideoPlayerPlugin(velmora::engine::PluginRegistrar &registrar) {
    registrar.publish<VideoPlayers>(std::make_shared<QtVideoPlayers>());
}
