/*
 * Publishes a GstAudioPlayers as AudioPlayers, the exact type a facility lookup has to name.
 */
#include "audio_player_plugin.h"

#include "gst_audio_player.h"

#include "engine/plugin_registry.h"

void registerAudioPlayerPlugin(velmora::engine::PluginRegistrar &registrar) {
    registrar.publish<AudioPlayers>(std::make_shared<GstAudioPlayers>());
}
