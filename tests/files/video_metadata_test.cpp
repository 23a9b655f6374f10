/*
 * Builds small movie files box by box in memory, then checks which places the metadata search
 * finds in them and which bytes are sent in the end. videoMetadataPatches returns the places to
 * overwrite; withoutVideoMetadata returns a source with them applied and tells whether the file
 * counts as stripped. No patch changes a length: dates become zeros, and a metadata box is renamed
 * "free" with its content zeroed, so the boxes after it keep their offsets. The expected places
 * are found by searching the finished file for the bytes of each part.
 */
#include "crypto/bytes_source.h"
#include "files_support.h"
#include "run_task.h"
#include "state/video_metadata.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using files_support::be32;
using files_support::be64;

// The size counts its own four bytes and the four of the type, hence the 8: ten bytes of content
// give a box of 18. The type must be exactly four bytes long.
QByteArray box(const QByteArray &type, const QByteArray &content) {
    return be32(quint32(8 + content.size())) + type + content;
}

// A source that records the length of every read.
class LengthRecordingSource final : public SendSource {
public:
    explicit LengthRecordingSource(QByteArray bytes) : _bytes(std::move(bytes)) {}
    qint64 length() const override { return _bytes.size(); }
    QCoro::Task<QByteArray> read(qint64 start, qint64 end) override {
        readLengths.append(end - start);
        co_return _bytes.sliced(start, end - start);
    }
    QList<qint64> readLengths;

private:
    QByteArray _bytes;
};

const QByteArray date32 = be32(0xDE0F6A80);          // a creation time
const QByteArray date64 = be64(0x00000000DE0F6A80);  // the same, 64-bit
const QByteArray xmpUuid = QByteArray::fromHex("BE7ACFCB97A942E89C71999491E3AFAC");

// The order of the members matters: each initializer uses members declared above it, so a part
// must come before the box that contains it, and file comes last.
struct Movie {
    // The length is passed because the text holds zero bytes, at the first of which a plain C
    // string would end.
    QByteArray ftyp = box("ftyp", QByteArray("isom\0\0\0\0isomavc1", 16));
    // The leading 1 is the box version that makes both dates 64-bit, so they take 16 bytes; the
    // version 0 boxes below have 32-bit dates that take 8.
    QByteArray mvhd = box("mvhd", QByteArray("\x01\0\0\0", 4) + date64 + date64 + be32(1000) + be64(5000));
    QByteArray tkhd = box("tkhd", QByteArray(4, '\0') + date32 + date32 + be32(1));
    QByteArray mdhd = box("mdhd", QByteArray(4, '\0') + date32 + date32 + be32(600));
    QByteArray hdlr = box("hdlr", QByteArray(8, '\0') + "vide");
    // The hex escape stops at the x, which is no hex digit, so this type is four bytes as
    // required.
    QByteArray trackUdta = box("udta", box("\xA9xyz", "+48.85+002.35/"));
    QByteArray trak = box("trak", tkhd + box("mdia", mdhd + hdlr) + trackUdta);
    QByteArray xmp = box("uuid", xmpUuid + "<x:xmpmeta>2021-05-06</x:xmpmeta>");
    // Same box type as xmp but another 16-byte identifier, so it must survive: the type alone does
    // not decide.
    QByteArray otherUuid = box("uuid", QByteArray(16, '\x11') + "kept");
    QByteArray moov = box("moov", mvhd + trak + xmp + otherUuid);
    QByteArray meta = box("meta", QByteArray(4, '\0') + "com.apple.quicktime.location.ISO6709");
    // A media box with a 64-bit size.
    QByteArray mdat = be32(1) + "mdat" + be64(16 + 32) + QByteArray(32, '\x55');
    QByteArray file = ftyp + moov + meta + mdat;

    // Gives the first match, or -1 without one, so a part has to be unique in the file for its
    // place to be right.
    qint64 at(const QByteArray &part) const { return file.indexOf(part); }
};

QByteArray readAll(SendSource &source) { return runTask(source.read(0, source.length())); }

} // namespace

TEST(VideoMetadataTest, BlanksDatesAndTurnsMetadataBoxesFree) {
    const Movie movie;
    auto source = std::make_shared<LengthRecordingSource>(movie.file);

    const QList<SourcePatch> patches = runTask(videoMetadataPatches(source));
    // Patches are expected in file order. A dated box gives one, from offset 12, past 8 bytes of
    // header and 4 of version and flags. A freed box gives two, its type at 4 and its content from
    // 8, which leaves the size field as it was.
    const QList<std::pair<qint64, qint64>> expected = {
        {movie.at(movie.mvhd) + 12, 16},
        {movie.at(movie.tkhd) + 12, 8},
        {movie.at(movie.mdhd) + 12, 8},
        {movie.at(movie.trackUdta) + 4, 4},
        {movie.at(movie.trackUdta) + 8, movie.trackUdta.size() - 8},
        {movie.at(movie.xmp) + 4, 4},
        {movie.at(movie.xmp) + 8, movie.xmp.size() - 8},
        {movie.at(movie.meta) + 4, 4},
        {movie.at(movie.meta) + 8, movie.meta.size() - 8},
    };
    QList<std::pair<qint64, qint64>> places;
    for (const SourcePatch &patch : patches)
        places.append({patch.offset, patch.length});
    EXPECT_EQ(places, expected);
    // The media box is 48 bytes in all, so this limit fails if the search reads it whole instead
    // of stepping over it.
    for (qint64 length : source->readLengths)
        EXPECT_LE(length, 40);

    const StrippedVideo stripped = runTask(withoutVideoMetadata(source));
    EXPECT_TRUE(stripped.stripped);
    const QByteArray sent = readAll(*stripped.source);
    QByteArray wanted = movie.file;
    // Puts in as many zeros as it takes out, so offsets looked up in the untouched movie.file stay
    // right for wanted.
    auto zero = [&](qint64 from, qint64 length) { wanted.replace(from, length, QByteArray(length, '\0')); };
    zero(movie.at(movie.mvhd) + 12, 16);
    zero(movie.at(movie.tkhd) + 12, 8);
    zero(movie.at(movie.mdhd) + 12, 8);
    for (const QByteArray *freed : {&movie.trackUdta, &movie.xmp, &movie.meta}) {
        wanted.replace(movie.at(*freed) + 4, 4, "free");
        zero(movie.at(*freed) + 8, freed->size() - 8);
    }
    EXPECT_EQ(sent, wanted);
    // date64 ends with the four bytes of date32, so this one check covers the dates of both
    // widths.
    EXPECT_FALSE(sent.contains(date32));
    EXPECT_TRUE(sent.contains(movie.otherUuid));
    EXPECT_TRUE(sent.endsWith(movie.mdat));
    // The patches live in the returned source only; the wrapped one still reads as before.
    EXPECT_EQ(readAll(*source), movie.file);
}

TEST(VideoMetadataTest, OtherOrBrokenFilesAreNotReportedStripped) {
    // A WebM has no "ftyp": sent as it is.
    auto webm = std::make_shared<BytesSource>(QByteArray::fromHex("1A45DFA3") + QByteArray(60, '\x42'));
    const StrippedVideo other = runTask(withoutVideoMetadata(webm));
    EXPECT_FALSE(other.stripped);
    EXPECT_EQ(other.source, webm);

    // A movie box that runs past the end of the file: what came before it is
    // still blanked, but the file is not reported stripped.
    const Movie movie;
    // The movie box keeps its full size field but loses its last 10 bytes. meta is placed ahead of
    // it here, so that there is something to free before the break.
    const QByteArray cut = movie.ftyp + movie.meta + movie.moov.chopped(10);
    auto truncated = std::make_shared<BytesSource>(cut);
    const StrippedVideo partial = runTask(withoutVideoMetadata(truncated));
    EXPECT_FALSE(partial.stripped);
    const QByteArray sent = readAll(*partial.source);
    EXPECT_EQ(sent.mid(movie.ftyp.size() + 4, 4), "free");
    // The movie header's dates are still there: nothing inside the cut box was patched.
    EXPECT_TRUE(sent.contains(date64));

    // A broken box inside a track ends only the walk of that track: the
    // movie's user data after it and the file's metadata are still freed.
    const QByteArray oversizedMdia = be32(quint32(0x10000)) + "mdia" + movie.mdhd;
    const QByteArray trak = box("trak", movie.tkhd + oversizedMdia);
    const QByteArray movieUdta = box("udta", box("\xA9xyz", "+48.85+002.35/"));
    const QByteArray brokenTrack = movie.ftyp + box("moov", movie.mvhd + trak + movieUdta) + movie.meta + movie.mdat;
    auto brokenSource = std::make_shared<BytesSource>(brokenTrack);
    // Searches this file, since movie.at would give offsets in the intact one.
    const auto at = [&](const QByteArray &part) { return brokenTrack.indexOf(part); };
    QList<std::pair<qint64, qint64>> places;
    for (const SourcePatch &patch : runTask(videoMetadataPatches(brokenSource)))
        places.append({patch.offset, patch.length});
    // mdhd has no entry: it lies in the box that cannot be walked, so its dates stay and the file
    // may not be reported stripped.
    const QList<std::pair<qint64, qint64>> expected = {
        {at(movie.mvhd) + 12, 16},
        {at(movie.tkhd) + 12, 8},
        {at(movieUdta) + 4, 4},
        {at(movieUdta) + 8, movieUdta.size() - 8},
        {at(movie.meta) + 4, 4},
        {at(movie.meta) + 8, movie.meta.size() - 8},
    };
    EXPECT_EQ(places, expected);
    const StrippedVideo walkedPast = runTask(withoutVideoMetadata(brokenSource));
    EXPECT_FALSE(walkedPast.stripped);
    const QByteArray sentPast = readAll(*walkedPast.source);
    EXPECT_FALSE(sentPast.contains("+48.85"));
    EXPECT_FALSE(sentPast.contains("location"));
    EXPECT_TRUE(sentPast.endsWith(movie.mdat));

    // A clean movie is stripped with nothing to patch: the source itself.
    auto clean = std::make_shared<BytesSource>(movie.ftyp + movie.mdat);
    const StrippedVideo plain = runTask(withoutVideoMetadata(clean));
    EXPECT_TRUE(plain.stripped);
    EXPECT_EQ(plain.source, clean);
}
