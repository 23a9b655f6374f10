/*
 * Keeps the installed recorders in one function-local static; audioRecorders lends a plain pointer
 * without ownership, which a later install may invalidate.
 */
#include "platform/audio_recorder.h"

namespace {

std::shared_ptr<AudioRecorders> &installed() {
    static std::shared_ptr<AudioRecorders> recorders;
    return recorders;
}

} // namespace

void installAudioRecorders(std::shared_ptr<AudioRecorders> recorders) { installed() = std::move(recorders); }

AudioRecorders *audioRecorders() { return installed().get(); }
