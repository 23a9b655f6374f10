/*
 * Plays one voice message and reports each change of its state through a signal. The player is
 * made and the file fetched only on the first toggle; later toggles pause or resume it. Speed and
 * the current track are shared by all tracks, so starting one pauses the one before. Requests are
 * coroutines that may outlive the track, which is why toggling checks a shared alive flag after
 * its waits.
 */
#include "screens/media/voice_track.h"

#include "api/detached.h"
#include "platform/voice_files.h"
#include "state/voice_rules.h"
#include "widgets/common.h"

#include <QLoggingCategory>
#include <QWidget>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcVoice, "velmora.voice")

VoiceTrack::PlayerFactory &players() {
    static VoiceTrack::PlayerFactory factory;
    return factory;
}

double sharedSpeed = 1.0;
VoiceTrack *currentTrack = nullptr;

// Runs a request on a player without waiting for it; its failure is ignored.
void quietly(QCoro::Task<> request, const char *what) { runDetached(std::move(request), lcVoice(), what); }

} // namespace

void VoiceTrack::setPlayers(PlayerFactory factory) { players() = std::move(factory); }

double VoiceTrack::speed() { return sharedSpeed; }

VoiceTrack *VoiceTrack::current() { return currentTrack; }

VoiceTrack::VoiceTrack(AttachmentRef attachment, Fetch fetch, std::function<void()> played)
    : _attachment(std::move(attachment)), _fetch(std::move(fetch)), _played(std::move(played)) {}

VoiceTrack::~VoiceTrack() {
    *_alive = false;
    if (currentTrack == this)
        currentTrack = nullptr;
    if (_player) {
        // The callbacks capture this track, and the player lives on in the release below, so they
        // are cleared first.
        _player->onState = {};
        _player->onPosition = {};
        _player->onDuration = {};
        _player->onComplete = {};
        // Disposing ends the playback; the file goes once the player has let it go.
        auto release = [](std::unique_ptr<AudioPlayer> player, QString file) -> QCoro::Task<> {
            try {
                co_await player->dispose();
            } catch (const std::exception &) {
            }
            // Reached also when disposing failed, so the file is released either way.
            releaseVoiceFile(file);
        };
        runDetached(release(std::move(_player), _file), lcVoice(), "voice release: ");
    } else {
        releaseVoiceFile(_file);
    }
}

qint64 VoiceTrack::total() const { return voice::totalMs(_attachment.durationMs, _reported, _position); }

double VoiceTrack::progress() const { return voice::progress(_position, total()); }

AudioPlayer &VoiceTrack::ensurePlayer() {
    if (_player)
        return *_player;
    // Toggling calls this inside its try block, so a missing factory is shown to the user as a
    // failure.
    if (!players())
        throw std::runtime_error("no audio player");
    _player = players()();
    _player->onState = [this](AudioPlayer::State state) {
        _state = state;
        Q_EMIT changed();
    };
    _player->onPosition = [this](std::chrono::milliseconds position) {
        _position = position.count();
        Q_EMIT changed();
    };
    _player->onDuration = [this](std::chrono::milliseconds duration) {
        _reported = duration.count();
        Q_EMIT changed();
    };
    _player->onComplete = [this] {
        // Back at 0, the next toggle skips the seek and plays from the start.
        _position = 0;
        Q_EMIT changed();
    };
    return *_player;
}

QCoro::Task<> VoiceTrack::load(QByteArray bytes) {
    co_await _player->setReleaseMode(AudioPlayer::ReleaseMode::stop);
    _file = voiceFileFor(bytes, _attachment.mime, _attachment.id, _file);
    const QString file = _file;
    co_await _player->setSourceFile(file);
}

void VoiceTrack::takeOver() {
    VoiceTrack *previous = currentTrack;
    // Set before the pause request, which is not waited for.
    currentTrack = this;
    if (previous && previous != this && previous->_player)
        quietly(previous->_player->pause(), "pausing the voice message before: ");
}

QCoro::Task<> VoiceTrack::toggle(QPointer<QWidget> context) {
    if (_attachment.id == 0 || _loading)
        co_return;
    // A copy of the shared flag: it stays readable after the track is destroyed, when no member
    // may be touched.
    const std::shared_ptr<bool> alive = _alive;
    const ActionSnacks snacks(context);
    std::exception_ptr failure;
    try {
        AudioPlayer &player = ensurePlayer();
        if (playing()) {
            co_await player.pause();
            co_return;
        }
        if (!_loaded) {
            _loading = true;
            Q_EMIT changed();
            const QByteArray bytes = co_await _fetch();
            if (!*alive)
                co_return;
            co_await load(bytes);
            if (!*alive)
                co_return;
            // Set only after the whole load, so a failed one is fetched again at the next toggle.
            _loaded = true;
        }
        takeOver();
        // Applies a position chosen before the file was loaded, or the place where playback was
        // paused.
        if (_position > 0) {
            const std::chrono::milliseconds at(_position);
            co_await player.seek(at);
        }
        if (!*alive)
            co_return;
        co_await player.resume();
        if (!*alive)
            co_return;
        const double rate = sharedSpeed;
        co_await player.setPlaybackRate(rate);
        if (*alive && _played)
            _played();
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is only handled after this check, as it may come from a track already gone.
    if (!*alive)
        co_return;
    if (failure)
        snacks.failed(failure);
    _loading = false;
    Q_EMIT changed();
}

void VoiceTrack::seekTo(qint64 positionMs) {
    if (_attachment.id == 0 || total() <= 0)
        return;
    _position = std::clamp<qint64>(positionMs, 0, total());
    Q_EMIT changed();
    // Before loading only the position is stored, and the first toggle seeks to it.
    if (_loaded && _player)
        quietly(_player->seek(std::chrono::milliseconds(_position)), "voice seek: ");
}

void VoiceTrack::nextRate() {
    sharedSpeed = voice::nextRate(sharedSpeed);
    Q_EMIT changed();
    // Only a playing track is changed at once; a paused one gets the shared speed when it is
    // resumed.
    if (playing() && _player)
        quietly(_player->setPlaybackRate(sharedSpeed), "voice speed: ");
}
