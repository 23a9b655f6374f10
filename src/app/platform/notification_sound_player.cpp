/*
 * Each play sets the notification context and the stop release mode before the file, then resumes,
 * awaiting every step in turn.
 */
#include "platform/notification_sound_player.h"

QCoro::Task<> NotificationSoundPlayer::stop() { co_await _player->stop(); }

QCoro::Task<> NotificationSoundPlayer::play(QString file) {
    co_await _player->setContext(AudioPlayer::Context::notification);
    co_await _player->setReleaseMode(AudioPlayer::ReleaseMode::stop);
    co_await _player->setSourceFile(file);
    co_await _player->resume();
}
