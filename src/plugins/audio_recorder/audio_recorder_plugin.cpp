#include "audio_recorder_plugin.h"

#include "gst_audio_recorder.h"

#include "engine/plugin_registry.h"

namespace {

// Each recording on its own pipeline from the default capture source.
class GstAudioRecorders final : public AudioRecorders {
public:
    std::unique_ptr<AudioRecorder> create() override { return std::make_unique<GstAudioRecorder>(); }
};

} // namespace

void registerAudioRecorderPlugin(velmora::engine::PluginRegistrar &registrar) {
    registrar.publish<AudioRecorders>(std::make_shared<GstAudioRecorders>());
}
