#pragma once

#include "platform/audio_player.h"
#include "platform/notify_sound.h"

// The notification sounds' player over an audio player: it plays files once,
// as notifications.
class NotificationSoundPlayer final : public SoundPlayer {
public:
    explicit NotificationSoundPlayer(std::unique_ptr<AudioPlayer> player) : _player(std::move(player)) {}
    QCoro::Task<> stop() override;
    QCoro::Task<> play(QString file) override;

private:
    std::unique_ptr<AudioPlayer> _player;
};
