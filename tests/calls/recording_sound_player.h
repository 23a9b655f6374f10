#pragma once

#include "calls/audio_call_sounds.h"

#include <memory>

// A call-sound player that plays nothing and remembers what it would be
// playing (empty: silent). Tests have no sound device to play to.
class RecordingSoundPlayer final : public CallSoundPlayer {
public:
    explicit RecordingSoundPlayer(std::shared_ptr<QString> playing) : _playing(std::move(playing)) {}

    QCoro::Task<> stop() override {
        _playing->clear();
        co_return;
    }
    QCoro::Task<> setContext(CallAudioContext) override { co_return; }
    QCoro::Task<> setLooping(bool) override { co_return; }
    QCoro::Task<> play(QString asset) override {
        *_playing = asset;
        co_return;
    }

    // Call sounds over a recording player that writes to playing.
    static std::unique_ptr<AudioCallSounds> sounds(std::shared_ptr<QString> playing) {
        return std::make_unique<AudioCallSounds>(
            [playing] { return std::make_unique<RecordingSoundPlayer>(playing); });
    }

private:
    std::shared_ptr<QString> _playing;
};
