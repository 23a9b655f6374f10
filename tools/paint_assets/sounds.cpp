#include "sounds.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int sampleRate = 44100;
constexpr double tau = 2 * std::numbers::pi;

using Samples = std::vector<double>;

Samples silence(double seconds) { return Samples(std::size_t(std::lround(seconds * sampleRate)), 0.0); }

double noteFrequency(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// A struck tone: partials (ratio to the fundamental, level, decay time in
// seconds) under a 4 ms attack and exponential decays, added into the track.
struct Partial {
    double ratio;
    double level;
    double decay;
};
void strike(Samples &track, double start, double frequency, double gain, std::initializer_list<Partial> partials,
            double length) {
    const auto first = std::size_t(std::lround(start * sampleRate));
    const auto count = std::size_t(std::lround(length * sampleRate));
    for (std::size_t i = 0; i < count && first + i < track.size(); ++i) {
        const double t = double(i) / sampleRate;
        const double attack = std::min(1.0, t / 0.004);
        double value = 0;
        for (const Partial &partial : partials)
            value += partial.level * std::exp(-t / partial.decay) * std::sin(tau * frequency * partial.ratio * t);
        // The last 20 ms fade to nothing, whatever is left of the decay.
        const double tail = std::min(1.0, double(count - i) / (0.02 * sampleRate));
        track[first + i] += gain * attack * tail * value;
    }
}

// A soft marimba-like voice.
void mallet(Samples &track, double start, int note, double gain) {
    strike(track, start, noteFrequency(note), gain, {{1, 1.0, 0.42}, {4, 0.22, 0.08}, {10, 0.05, 0.02}}, 1.2);
}

// A glassy bell with slightly inharmonic partials.
void bell(Samples &track, double start, int note, double gain, double length = 1.4) {
    strike(track, start, noteFrequency(note), gain,
           {{1, 1.0, 0.55}, {2.76, 0.35, 0.22}, {5.4, 0.18, 0.09}, {8.93, 0.07, 0.05}}, length);
}

// Scales the track to the peak level and lets its very start and end be silent.
void finish(Samples &track, double peak) {
    double loudest = 0;
    for (double value : track)
        loudest = std::max(loudest, std::abs(value));
    if (loudest > 0)
        for (double &value : track)
            value *= peak / loudest;
    const std::size_t edge = std::min<std::size_t>(track.size() / 2, sampleRate / 200);
    for (std::size_t i = 0; i < edge; ++i) {
        const double ramp = double(i) / double(edge);
        track[i] *= ramp;
        track[track.size() - 1 - i] *= ramp;
    }
}

Samples ringtone() {
    // Two rising phrases of a major arpeggio, then rest: 3.2 s a round.
    Samples track = silence(3.2);
    const int phrase[] = {76, 80, 83, 88, 83, 88};
    const double at[] = {0.0, 0.14, 0.28, 0.42, 0.70, 0.84};
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 6; ++i)
            mallet(track, round * 1.25 + at[i], phrase[i], i == 3 ? 1.0 : 0.8);
    finish(track, 0.7);
    return track;
}

Samples ringback() {
    // The familiar pair of close tones, one second on and three off, with
    // soft edges.
    Samples track = silence(4.0);
    const double on = 1.0, edge = 0.03;
    for (std::size_t i = 0; i < std::size_t(on * sampleRate); ++i) {
        const double t = double(i) / sampleRate;
        const double envelope = std::min({1.0, t / edge, (on - t) / edge});
        const double smooth = 0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(envelope, 0.0, 1.0));
        track[i] = smooth * (std::sin(tau * 425 * t) + 0.6 * std::sin(tau * 475 * t));
    }
    finish(track, 0.35);
    return track;
}

Samples crystal() {
    Samples track = silence(1.3);
    bell(track, 0.0, 88, 0.8, 1.2);
    bell(track, 0.11, 95, 1.0, 1.15);
    finish(track, 0.6);
    return track;
}

Samples drop() {
    // A water drop: a sine whose pitch leaps up as it dies away, then a
    // smaller second one.
    Samples track = silence(0.55);
    auto plip = [&](double start, double from, double to, double gain) {
        double phase = 0;
        const auto first = std::size_t(start * sampleRate);
        for (std::size_t i = 0; i < std::size_t(0.18 * sampleRate) && first + i < track.size(); ++i) {
            const double t = double(i) / sampleRate;
            const double frequency = from + (to - from) * (1 - std::exp(-t / 0.018));
            phase += tau * frequency / sampleRate;
            const double envelope = std::min(1.0, t / 0.002) * std::exp(-t / 0.045);
            track[first + i] += gain * envelope * std::sin(phase);
        }
    };
    plip(0.0, 520, 1350, 1.0);
    plip(0.16, 700, 1700, 0.45);
    finish(track, 0.6);
    return track;
}

Samples echo() {
    // One soft note repeated by a fading echo.
    Samples track = silence(1.4);
    double gain = 1.0;
    for (int repeat = 0; repeat < 4; ++repeat, gain *= 0.45)
        strike(track, repeat * 0.17, noteFrequency(81), gain, {{1, 1.0, 0.16}, {2, 0.25, 0.07}, {3, 0.08, 0.04}}, 0.6);
    finish(track, 0.6);
    return track;
}

Samples chime() {
    Samples track = silence(1.6);
    const int notes[] = {84, 88, 91};
    for (int i = 0; i < 3; ++i)
        bell(track, i * 0.12, notes[i], 0.8 + 0.1 * i);
    finish(track, 0.6);
    return track;
}

void appendLittleEndian(QByteArray &bytes, quint32 value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// 16-bit mono PCM in a RIFF WAVE file.
bool writeWave(const QString &path, const Samples &track) {
    QByteArray data;
    data.reserve(int(track.size() * 2));
    for (double value : track)
        appendLittleEndian(data, quint16(qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767))), 2);
    QByteArray file("RIFF");
    appendLittleEndian(file, quint32(36 + data.size()), 4);
    file.append("WAVEfmt ");
    appendLittleEndian(file, 16, 4);
    appendLittleEndian(file, 1, 2);  // PCM
    appendLittleEndian(file, 1, 2);  // mono
    appendLittleEndian(file, sampleRate, 4);
    appendLittleEndian(file, sampleRate * 2, 4);
    appendLittleEndian(file, 2, 2);
    appendLittleEndian(file, 16, 2);
    file.append("data");
    appendLittleEndian(file, quint32(data.size()), 4);
    file.append(data);
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(file) == file.size();
}

} // namespace

bool writeSounds(const QString &folder) {
    if (!QDir().mkpath(folder))
        return false;
    const QDir into(folder);
    const std::pair<const char *, Samples (*)()> sounds[] = {
        {"ringtone.wav", ringtone},         {"ringback.wav", ringback},     {"notify_crystal.wav", crystal},
        {"notify_drop.wav", drop},          {"notify_echo.wav", echo},      {"notify_chime.wav", chime},
    };
    for (const auto &[name, make] : sounds)
        if (!writeWave(into.filePath(QString::fromLatin1(name)), make()))
            return false;
    return true;
}
