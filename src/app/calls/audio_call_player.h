#pragma once

#include "calls/audio_call_sounds.h"
#include "platform/audio_player.h"

// The call sounds' player over the platform's audio player: the ring and
// ringback contexts become the player's own, looping its loop mode.
class AudioCallPlayer final : public CallSoundPlayer {
public:
    explicit AudioCallPlayer(std::unique_ptr<AudioPlayer> player) : _player(std::move(player)) {}
    QCoro::Task<> stop() override;
    QCoro::Task<> setContext(CallAudioContext context) override;
    QCoro::Task<> setLooping(bool looping) override;
    QCoro::Task<> play(QString asset) override;

private:
    std::unique_ptr<AudioPlayer> _player;
};
