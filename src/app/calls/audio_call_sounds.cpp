/*
 * Runs one looping call sound at a time on a player that is made once and reused. A request takes
 * a number from a shared counter and compares it after waiting on the player, so an older request
 * gives up when a newer one or a stop has raised the counter. Player failures are logged and go no
 * further, so a call goes on without its sound.
 */
#include "calls/audio_call_sounds.h"

#include <QDebug>
#include <exception>

AudioCallSounds::AudioCallSounds(PlayerFactory makePlayer) : _makePlayer(std::move(makePlayer)) {}

QCoro::Task<> AudioCallSounds::ring() {
    return play(QStringLiteral("sounds/ringtone.wav"), CallAudioContext::ring);
}

QCoro::Task<> AudioCallSounds::ringback() {
    return play(QStringLiteral("sounds/ringback.wav"), CallAudioContext::ringback);
}

CallSoundPlayer &AudioCallSounds::player() {
    if (!_player)
        _player = _makePlayer();
    return *_player;
}

QCoro::Task<> AudioCallSounds::play(QString asset, CallAudioContext context) {
    const quint64 generation = ++_generation;
    try {
        // A player that cannot be made also ends in the handler below, and the next request tries
        // again.
        CallSoundPlayer &sounds = player();
        co_await sounds.stop();
        if (generation != _generation)
            co_return;  // a newer request won
        co_await sounds.setContext(context);
        co_await sounds.setLooping(true);
        if (generation != _generation)
            co_return;
        co_await sounds.play(asset);
        // Stopped or replaced while the player started: the player takes
        // requests in order, so this stop lands before a newer sound plays.
        if (generation != _generation)
            co_await sounds.stop();
    } catch (const std::exception &error) {
        qWarning().noquote() << "call: sound:" << error.what();
    }
}

QCoro::Task<> AudioCallSounds::stop() {
    ++_generation;
    if (!_player)
        co_return;
    try {
        co_await _player->stop();
    } catch (const std::exception &error) {
        qWarning().noquote() << "call: stop sound:" << error.what();
    }
}
