#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class Clock;

namespace velmora::engine {
class Messenger;
}

struct VideoPosterData {
    QByteArray jpeg;
    int width = 0;
    int height = 0;
    qint64 durationMs = 0;
};

// Posters (the first frame shown before playback, the thumbnail of an
// outgoing video) made by the runner's "brastel.quorin/video" channel.
class VideoPosters {
public:
    static inline const QString channel = QStringLiteral("brastel.quorin/video");
    static constexpr int limitMs = 15000;

    VideoPosters(velmora::engine::Messenger *messenger, Clock &clock);
    // Over the attached host messenger and the system clock.
    static VideoPosters &instance();

    // None at once for a loopback address; else the poster within 15 s, none
    // on a timeout or any error.
    QCoro::Task<std::optional<VideoPosterData>> videoPosterFromSource(QString source);
    QCoro::Task<std::optional<VideoPosterData>> videoPosterFromBytes(QByteArray bytes, QString mime);

    // Without a time limit; errors of the channel are raised.
    QCoro::Task<std::optional<VideoPosterData>> posterFromSource(QString path);
    // The bytes go to a private work file that is deleted once the runner
    // answered, even when the caller stopped waiting.
    QCoro::Task<std::optional<VideoPosterData>> posterFromBytes(QByteArray bytes, QString mime);

private:
    velmora::engine::Messenger *_messenger;
    Clock &_clock;
};
