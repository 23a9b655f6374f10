#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace runner {

// One frame of a video as a JPEG, with the video's size after its rotation
// and the duration the file declares (0 when it declares none).
struct VideoPoster {
    QByteArray jpeg;
    qint32 width = 0;
    qint32 height = 0;
    qint64 durationMs = 0;
};

// Starts the media framework once per process; false when it cannot start.
bool initVideoPosters();

// Decodes the frame at a third of the video, at most one second in, and makes
// its poster. Blocks for the decoding: call it on a worker thread. None when
// the file holds no decodable video stream.
std::optional<VideoPoster> grabVideoPoster(const QString &path);

} // namespace runner
