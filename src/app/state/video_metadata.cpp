/*
 * Finds the dates and metadata boxes of an MP4 or QuickTime file and describes how to blank them,
 * without changing the file's length. A scan checks the leading box, then a recursive walk goes
 * down through movie, track and media, reading box headers and adding patches to one shared list.
 * Both public functions run that scan: one returns the patches alone, the other wraps the source
 * so that they apply as it is read.
 */
#include "state/video_metadata.h"

#include <QtEndian>

namespace {

enum class _Level { file, movie, track, media };

struct VideoScan {
    QList<SourcePatch> patches;
    bool complete = true; // every range was walked to its end
};

// Enough for the longest case used below: a 16-byte header followed by the 16-byte extended type
// of a "uuid" box.
constexpr qint64 maxHeaderRead = 40;

// The XMP box: "uuid" with this extended type.
const QByteArray xmpUuid = QByteArray::fromHex("BE7ACFCB97A942E89C71999491E3AFAC");

QByteArray _type(const QByteArray &header) { return header.sliced(4, 4); }

bool holdsDates(_Level level, const QByteArray &type) {
    return (level == _Level::movie && type == "mvhd") || (level == _Level::track && type == "tkhd") ||
           (level == _Level::media && type == "mdhd");
}

std::optional<_Level> innerLevel(_Level level, const QByteArray &type) {
    if (level == _Level::file && type == "moov")
        return _Level::movie;
    if (level == _Level::movie && type == "trak")
        return _Level::track;
    if (level == _Level::track && type == "mdia")
        return _Level::media;
    return std::nullopt;
}

// The size field stays as it is, and so do the positions of all later bytes, so offsets stored
// elsewhere in the file still hold. The type lies 4 bytes into the box, after the 32-bit size.
void turnIntoFree(qint64 offset, qint64 size, qint64 headerLength, QList<SourcePatch> &patches) {
    patches.append({offset + 4, 4, QByteArray("free")});
    patches.append({offset + headerLength, size - headerLength, std::nullopt});
}

// Walks the boxes of [from, to) at one level, adding patches; answers false
// when this range or one nested in it ended at a box that could not be read
// or passes the end of its range. A broken nested range ends only its own
// walk: the boxes after it are still walked.
QCoro::Task<bool> _walk(SendSource &source, qint64 from, qint64 to, _Level level, QList<SourcePatch> &patches) {
    bool complete = true;
    qint64 offset = from;
    while (to - offset >= 8) {
        const QByteArray header = co_await source.read(offset, std::min(to, offset + maxHeaderRead));
        if (header.size() < 8)
            co_return false;
        const quint32 size32 = qFromBigEndian<quint32>(header.constData());
        qint64 size = size32;
        qint64 headerLength = 8;
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size32 == 1) {
            if (to - offset < 16 || header.size() < 16)
                co_return false;
            const quint64 size64 = qFromBigEndian<quint64>(header.constData() + 8);
            // Compared while unsigned: a value above the signed range would turn negative in the
            // cast.
            if (size64 > quint64(to - offset))
                co_return false;
            size = qint64(size64);
            headerLength = 16;
        } else if (size32 == 0) {
            // A size of 0 means that the box runs to the end of its range.
            size = to - offset;
        }
        // This also guarantees progress: the offset grows by at least 8 bytes each round.
        if (size < headerLength || size > to - offset)
            co_return false;

        const QByteArray type = _type(header);
        if (const auto inner = innerLevel(level, type)) {
            if (!co_await _walk(source, offset + headerLength, offset + size, *inner, patches))
                complete = false;
        } else if (holdsDates(level, type)) {
            // The version byte comes right after the header, and the two dates start 4 bytes after
            // it. Version 0 stores them in 4 bytes each, version 1 in 8. A version 0 box at offset
            // 100 with an 8-byte header gets a patch of 8 bytes at 112.
            const int version = header.size() > headerLength ? quint8(header[headerLength]) : -1;
            const qint64 datesLength = version == 0 ? 8 : version == 1 ? 16 : 0;
            if (datesLength > 0 && headerLength + 4 + datesLength <= size)
                patches.append({offset + headerLength + 4, datesLength, std::nullopt});
        } else if (type == "udta" || type == "meta") {
            turnIntoFree(offset, size, headerLength, patches);
        } else if (type == "uuid" && size >= headerLength + 16 &&
                   header.size() >= headerLength + 16 && header.sliced(headerLength, 16) == xmpUuid) {
            turnIntoFree(offset, size, headerLength, patches);
        }
        offset += size;
    }
    co_return complete;
}

QCoro::Task<VideoScan> scan(SendSource &source) {
    VideoScan result;
    // The walk adds to result.patches by reference, so patches found before a failed read survive
    // the exception.
    try {
        QByteArray head;
        if (source.length() >= 16)
            head = co_await source.read(0, 8);
        if (head.size() < 8 || _type(head) != "ftyp") {
            result.complete = false;
            co_return result;
        }
        result.complete = co_await _walk(source, 0, source.length(), _Level::file, result.patches);
    } catch (const std::exception &) {
        result.complete = false;
    }
    co_return result;
}

} // namespace

QCoro::Task<QList<SourcePatch>> videoMetadataPatches(std::shared_ptr<SendSource> source) {
    // The coroutine holds its own shared_ptr, which keeps the source alive while scan works on a
    // reference.
    VideoScan result = co_await scan(*source);
    co_return std::move(result.patches);
}

QCoro::Task<StrippedVideo> withoutVideoMetadata(std::shared_ptr<SendSource> source) {
    VideoScan result = co_await scan(*source);
    if (result.patches.isEmpty())
        co_return StrippedVideo{source, result.complete};
    co_return StrippedVideo{std::make_shared<PatchedSource>(source, std::move(result.patches)), result.complete};
}
