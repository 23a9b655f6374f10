#pragma once

#include "api/message.h"
#include "platform/audio_player.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The player of one voice message: it fetches the decrypted recording on the first play, plays it from a
// private file through the platform's audio player and keeps what the player last reported. Only one track
// plays at a time (starting one pauses the one before), and all share one speed.
class VoiceTrack : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QByteArray>()>;
    using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

    // The players come from the audio player plug-in, which the host installs; none at first.
    static void setPlayers(PlayerFactory factory);
    // The speed every voice message plays at (1 at start): 1, 1.5 or 2.
    static double speed();
    // The track that may play now, if any.
    static VoiceTrack *current();

    // `fetch` yields the decrypted recording; `played` runs each time playback starts.
    VoiceTrack(AttachmentRef attachment, Fetch fetch, std::function<void()> played = {});
    ~VoiceTrack() override;

    const AttachmentRef &attachment() const { return _attachment; }
    bool loading() const { return _loading; }
    bool loaded() const { return _loaded; }
    AudioPlayer::State playerState() const { return _state; }
    bool playing() const { return _state == AudioPlayer::State::playing; }
    qint64 position() const { return _position; }
    qint64 total() const;
    double progress() const;
    // While playing or with a position the time shows the position and the speed chip shows.
    bool showsPosition() const { return playing() || _position > 0; }

    // Plays or pauses. A failure shows its text in a snack bar over `context` for 4 s.
    QCoro::Task<> toggle(QPointer<QWidget> context);
    // Moves to a position (milliseconds); the player follows once it holds the recording.
    void seekTo(qint64 positionMs);
    // The next shared speed, applied at once when this track plays.
    void nextRate();

Q_SIGNALS:
    void changed();

private:
    AudioPlayer &ensurePlayer();
    QCoro::Task<> load(QByteArray bytes);
    void takeOver();

    AttachmentRef _attachment;
    Fetch _fetch;
    std::function<void()> _played;
    std::unique_ptr<AudioPlayer> _player;
    QString _file;
    bool _loading = false;
    bool _loaded = false;
    AudioPlayer::State _state = AudioPlayer::State::stopped;
    qint64 _position = 0;
    std::optional<qint64> _reported;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
