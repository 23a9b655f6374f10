/*
 * Passes each call sound request on to the platform's audio player, translating the context and
 * the looping flag into that player's own values.
 */
#include "calls/audio_call_player.h"

QCoro::Task<> AudioCallPlayer::stop() { co_await _player->stop(); }

QCoro::Task<> AudioCallPlayer::setContext(CallAudioContext context) {
    const auto own = context == CallAudioContext::ring ? AudioPlayer::Context::ring : AudioPlayer::Context::ringback;
    co_await _player->setContext(own);
}

QCoro::Task<> AudioCallPlayer::setLooping(bool looping) {
    co_await _player->setReleaseMode(looping ? AudioPlayer::ReleaseMode::loop : AudioPlayer::ReleaseMode::release);
}

QCoro::Task<> AudioCallPlayer::play(QString asset) {
    // The source must be set before resume starts it.
    co_await _player->setSourceAsset(asset);
    co_await _player->resume();
}
