/*
 * Wraps a file to be sent as a name and a set of reader functions, so that callers treat disk
 * files and bytes in memory alike. The factories choose the readers, and the disk readers open the
 * file anew at each use, so a missing file shows only then. source picks its form by whether a
 * range reader exists: slices read on demand with one, the whole content in memory without.
 */
#include "platform/outgoing_file.h"

#include "crypto/bytes_source.h"
#include "crypto/slice_source.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

constexpr qint64 rangePiece = 256 * 1024;

void openForReading(QFile &file) {
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

// The path is taken by value because the coroutine keeps using its frame after the caller's
// argument may be gone. The file stays open between pieces.
ByteStream readRange(QString path, qint64 start, qint64 end) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    while (start < end) {
        // The last piece is cut to what is left: 0 to 600000 gives 262144, 262144 and 75712 bytes.
        QByteArray piece = file.read(std::min(rangePiece, end - start));
        if (piece.isEmpty())
            break;
        // Advances by what was really read, so a short read goes on from the right place.
        start += piece.size();
        co_yield piece;
    }
}

// The last component of a path; the path itself when it has no separator.
QString lastComponent(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

} // namespace

OutgoingFile::OutgoingFile(QString name, LengthReader length, WholeReader whole, std::optional<QString> path,
                           RangeReader range)
    : _name(std::move(name)), _length(std::move(length)), _whole(std::move(whole)), _range(std::move(range)) {
    // An empty path is stored as no path.
    if (path && !path->isEmpty())
        _path = std::move(path);
}

OutgoingFile OutgoingFile::fromXFile(const QString &path) {
    auto length = [path]() -> QCoro::Task<qint64> {
        QFile file(path);
        openForReading(file);
        co_return file.size();
    };
    auto whole = [path]() -> QCoro::Task<QByteArray> {
        QFile file(path);
        openForReading(file);
        co_return file.readAll();
    };
    auto range = [path](qint64 start, qint64 end) { return readRange(path, start, end); };
    return OutgoingFile(lastComponent(path), std::move(length), std::move(whole), path, std::move(range));
}

OutgoingFile OutgoingFile::fromPlatformFile(const QString &path) {
    OutgoingFile file = fromXFile(path);
    file._name = QFileInfo(path).fileName();
    // Replaces the length reader of fromXFile with one that asks the file system without opening
    // the file. A missing file therefore has length 0 here, while reading its content still
    // raises.
    file._length = [path]() -> QCoro::Task<qint64> { co_return std::max<qint64>(QFileInfo(path).size(), 0); };
    return file;
}

OutgoingFile OutgoingFile::inMemory(QString name, QByteArray bytes) {
    auto length = [size = qint64(bytes.size())]() -> QCoro::Task<qint64> { co_return size; };
    auto whole = [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
    // No range reader is given, which makes source hand over the bytes whole.
    return OutgoingFile(std::move(name), std::move(length), std::move(whole));
}

QCoro::Task<qint64> OutgoingFile::length() const { co_return co_await _length(); }

QCoro::Task<QByteArray> OutgoingFile::readAsBytes() const { co_return co_await _whole(); }

QCoro::Task<std::shared_ptr<SendSource>> OutgoingFile::source() const {
    if (!_range) {
        QByteArray bytes = co_await _whole();
        co_return std::make_shared<BytesSource>(std::move(bytes));
    }
    // The size is read once here and fixed for the new source.
    const qint64 size = co_await _length();
    co_return std::make_shared<SliceSource>(size, _range);
}

LocalFiles localFiles(const QStringList &paths) {
    LocalFiles found;
    for (const QString &path : paths) {
        // Entries that are neither folder nor file, such as a path that does not exist, are
        // skipped, and the files keep the order of the paths.
        const QFileInfo entry(path); // follows links
        if (entry.isDir())
            found.hadFolder = true;
        else if (entry.isFile())
            found.files.append(OutgoingFile::fromXFile(path));
    }
    return found;
}
