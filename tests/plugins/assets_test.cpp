// Every picture and sound that the application names among its assets is
// there, as the build painted and synthesised it, and loads.
#include "build_paths.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tests name pictures and sounds relative to this folder.
const QDir assets(appAssetsFolder() + QStringLiteral("/assets"));

// Spells out the expected names instead of listing the folder, because a listing could not reveal
// a missing file.
QStringList namedPictures() {
    QStringList names{QStringLiteral("branding/tray.ico")};
    for (const char *face : {"velmora-avatar.jpg", "velmora-avatar-noel.jpg", "velmora-assistant.jpg",
                             "velmora-systeme.jpg", "velmora-tile.png", "velmora-tile-noel.png"})
        names << QStringLiteral("branding/") + QLatin1String(face);
    // The empty strings stand for the plain variant, so the two loops give four names, from
    // velmora-full.webp to velmora-full-clair-noel.webp.
    for (const char *light : {"", "-clair"})
        for (const char *season : {"", "-noel"})
            names << QStringLiteral("branding/velmora-full%1%2.webp").arg(QLatin1String(light), QLatin1String(season));
    // Six motifs, two themes and two sizes give 24 names, such as nebula_dark.webp and
    // nebula_dark_small.webp.
    for (const char *name : {"dunes", "silk", "nebula", "relief", "lagoon", "bokeh"})
        for (const char *theme : {"dark", "light"})
            for (const char *small : {"", "_small"})
                names << QStringLiteral("wallpapers/%1_%2%3.webp")
                             .arg(QLatin1String(name), QLatin1String(theme), QLatin1String(small));
    // Two times of day with five pictures each give ten names.
    for (const char *time : {"night", "dawn"})
        for (const char *name : {"head", "blur", "tree", "wide", "phone"})
            names << QStringLiteral("winter/%1_%2.webp").arg(QLatin1String(time), QLatin1String(name));
    return names;
}

TEST(Assets, EveryNamedPictureLoads) {
    const QStringList names = namedPictures();
    // The terms follow the groups above: the tray icon, the faces and tiles, the wide artwork, the
    // wallpapers and the winter pictures, 45 in all. A name added to or lost from the list must be
    // matched here.
    EXPECT_EQ(names.size(), 1 + 6 + 4 + 24 + 10);
    for (const QString &name : names) {
        // A reader is used rather than a plain QImage because it can say why loading failed.
        QImageReader reader(assets.filePath(name));
        const QImage picture = reader.read();
        EXPECT_FALSE(picture.isNull()) << name.toStdString() << ": " << reader.errorString().toStdString();
        // The shorter side counts, so a picture that is wide but very low fails too. A null
        // picture measures 0 and fails as well.
        EXPECT_GE(std::min(picture.width(), picture.height()), 48) << name.toStdString();
    }
}

TEST(Assets, PicturesHaveTheShapesTheirViewsDrawThemIn) {
    // The wide artwork at 424:230, tiles and faces square, the small
    // wallpapers a thumbnail of the large ones.
    const QImage full(assets.filePath(QStringLiteral("branding/velmora-full.webp")));
    // The cast keeps the division from dropping the fraction; the expected ratio is about 1.843.
    EXPECT_NEAR(double(full.width()) / full.height(), 424.0 / 230.0, 0.01);
    for (const char *square : {"branding/velmora-tile.png", "branding/velmora-avatar.jpg", "winter/night_tree.webp"}) {
        const QImage picture(assets.filePath(QLatin1String(square)));
        EXPECT_EQ(picture.width(), picture.height()) << square;
    }
    const QImage large(assets.filePath(QStringLiteral("wallpapers/dunes_dark.webp")));
    const QImage small(assets.filePath(QStringLiteral("wallpapers/dunes_dark_small.webp")));
    EXPECT_LT(small.width(), large.width() / 4);
    // Scaling down rounds to whole pixels, so the proportions can only agree within a tolerance.
    EXPECT_NEAR(double(small.width()) / small.height(), double(large.width()) / large.height(), 0.02);
    // Dark and light variants differ in brightness the right way round.
    auto brightness = [](const QImage &image) {
        // Smooth scaling to a single pixel blends the whole picture into one average colour, whose
        // lightness runs from 0 to 1.
        const QColor mean = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        return mean.lightnessF();
    };
    for (const char *name : {"dunes", "silk", "nebula", "relief", "lagoon", "bokeh"}) {
        const QImage dark(assets.filePath(QStringLiteral("wallpapers/%1_dark.webp").arg(QLatin1String(name))));
        const QImage light(assets.filePath(QStringLiteral("wallpapers/%1_light.webp").arg(QLatin1String(name))));
        // The gap between 0.35 and 0.65 keeps a mid-grey picture from passing as either variant.
        EXPECT_LT(brightness(dark), 0.35) << name;
        EXPECT_GT(brightness(light), 0.65) << name;
    }
}

// The samples of a 16-bit PCM WAVE file; empty when it is not one.
struct Wave {
    // Rate and channels stay 0 unless a matching format chunk is found, which the rate check in
    // the sound test then catches.
    int rate = 0;
    int channels = 0;
    std::vector<qint16> samples;
};

// Walks the chunks of the RIFF container. After the 12-byte header each chunk has a four-byte id,
// a little-endian 32-bit size and its body; chunks with other ids are passed over.
Wave readWave(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    Wave wave;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        // Widened from 32 bits so that the sums with the position below are done in qsizetype.
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        const char *body = bytes.constData() + at + 8;
        // Format tag 1 means integer PCM, and the field at offset 14 is the number of bits per
        // sample.
        if (id == "fmt " && qFromLittleEndian<quint16>(body) == 1 && qFromLittleEndian<quint16>(body + 14) == 16) {
            wave.channels = qFromLittleEndian<quint16>(body + 2);
            wave.rate = int(qFromLittleEndian<quint32>(body + 4));
        } else if (id == "data" && at + 8 + size <= bytes.size()) {
            // Takes two bytes at a time and leaves out a single byte at the end. A data chunk that
            // claims more bytes than the file holds is not read at all.
            for (qsizetype i = 0; i + 1 < size; i += 2)
                wave.samples.push_back(qFromLittleEndian<qint16>(body + i));
        }
        // RIFF pads chunks to an even length without counting the padding in the size, so a body
        // of 5 bytes moves the position by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return wave;
}

TEST(Assets, EverySoundIsAudibleCdQualityAudioThatStartsAndEndsInSilence) {
    for (const char *name : {"ringtone", "ringback", "notify_crystal", "notify_drop", "notify_echo", "notify_chime"}) {
        const Wave wave = readWave(assets.filePath(QStringLiteral("sounds/%1.wav").arg(QLatin1String(name))));
        ASSERT_EQ(wave.rate, 44100) << name;
        EXPECT_EQ(wave.channels, 1) << name;
        // More than 11025 samples, a quarter of a second. This must be an assertion, because the
        // code below reads the first, the last and the final 64 samples.
        ASSERT_GT(wave.samples.size(), 44100u / 4) << name;
        int peak = 0;
        // Widening to int first matters for -32768, whose absolute value does not fit in 16 bits.
        for (const qint16 sample : wave.samples)
            peak = std::max(peak, std::abs(int(sample)));
        EXPECT_GT(peak, 32768 / 4) << name << " is loud enough to hear";
        EXPECT_LT(peak, 32767) << name << " never clips";
        // Silence at both ends: looped, the tones join without a click.
        EXPECT_LT(std::abs(int(wave.samples.front())), 16) << name;
        EXPECT_LT(std::abs(int(wave.samples.back())), 16) << name;
        int endStep = 0;
        // Looks at the 63 steps between the last 64 samples, about 1.5 ms. A sound cut off at 5000
        // and followed by zeros would show a step of 5000, far over the limit of 64.
        for (std::size_t i = wave.samples.size() - 64; i + 1 < wave.samples.size(); ++i)
            endStep = std::max(endStep, std::abs(int(wave.samples[i + 1]) - int(wave.samples[i])));
        EXPECT_LT(endStep, 64) << name << " fades out";
    }
}

} // namespace
