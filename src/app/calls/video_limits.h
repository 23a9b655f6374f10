#pragma once

#include <QString>

#include <cstddef>
#include <functional>

// The limits under which a media link sends video: the camera format that it
// asks for, the frame rate, and the encoder's highest and starting bit rates.
class VideoLimits {
public:
    constexpr VideoLimits(int width, int height, int fps, int maxKbps, int startKbps)
        : _width(width), _height(height), _fps(fps), _maxKbps(maxKbps), _startKbps(startKbps) {}

    // The base of every media link: 1080p at 30 frames per second.
    static constexpr VideoLimits normal() { return {1920, 1080, 30, 6000, 1000}; }
    // The base when the device's low-data call setting is on.
    static constexpr VideoLimits lowData() { return {640, 360, 20, 600, 400}; }

    constexpr int width() const { return _width; }
    constexpr int height() const { return _height; }
    constexpr int fps() const { return _fps; }
    constexpr int maxKbps() const { return _maxKbps; }
    constexpr int startKbps() const { return _startKbps; }

    // The limits of one link of a group call with that many remote
    // participants: the bit rate is divided among them, and the picture
    // shrinks when each share is small.
    VideoLimits share(int remoteParticipants) const;

    // "1080p30 6000kbps".
    QString toString() const;

    friend constexpr bool operator==(const VideoLimits &, const VideoLimits &) = default;

private:
    int _width;
    int _height;
    int _fps;
    int _maxKbps;
    int _startKbps;
};

std::size_t qHash(const VideoLimits &limits, std::size_t seed = 0) noexcept;

template <>
struct std::hash<VideoLimits> {
    std::size_t operator()(const VideoLimits &limits) const noexcept { return qHash(limits); }
};
