/*
 * Divides a link's bit rate among the participants of a group call and picks the picture size and
 * frame rate that suit the share.
 */
#include "calls/video_limits.h"

#include <QHashFunctions>

#include <algorithm>

VideoLimits VideoLimits::share(int remoteParticipants) const {
    if (remoteParticipants <= 1)
        return *this;
    const int floorKbps = _maxKbps <= 600 ? 150 : 350;
    // From 6000 kbps, 3 participants get 2000 each and 960x540 at 30 fps; 20 would get 300, raised
    // to 350, and 640x360 at 15 fps. The inner minimum keeps the clamp's lower bound from passing
    // its upper one.
    const int kbps = std::clamp(_maxKbps / remoteParticipants, std::min(floorKbps, _maxKbps), _maxKbps);
    const int targetHeight = kbps < 2000 ? 360 : 540;
    const int frameRate = kbps >= 1000 ? _fps : 15;
    if (targetHeight < _height)
        return {targetHeight * 16 / 9, targetHeight, frameRate, kbps, std::min(_startKbps, kbps)};
    return {_width, _height, frameRate, kbps, kbps};
}

QString VideoLimits::toString() const {
    return QStringLiteral("%1p%2 %3kbps").arg(_height).arg(_fps).arg(_maxKbps);
}

std::size_t qHash(const VideoLimits &limits, std::size_t seed) noexcept {
    return qHashMulti(seed, limits.width(), limits.height(), limits.fps(), limits.maxKbps(), limits.startKbps());
}
