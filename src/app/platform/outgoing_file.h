#pragma once

#include "crypto/send_source.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One file the user sends or uses as a picture: chosen in the file dialog,
// dropped on the window, pasted, or made in memory. It hides where the bytes
// come from and makes the upload source that the sending code reads. The file
// on disk stays where it is; reading it fails once it is gone.
class OutgoingFile {
public:
    using LengthReader = std::function<QCoro::Task<qint64>()>;
    using WholeReader = std::function<QCoro::Task<QByteArray>()>;
    // Bytes from start (inclusive) to end (exclusive) of the file on disk.
    using RangeReader = std::function<ByteStream(qint64 start, qint64 end)>;

    OutgoingFile(QString name, LengthReader length, WholeReader whole, std::optional<QString> path = {},
                 RangeReader range = {});

    // A file on disk by its path: dropped and pasted files.
    static OutgoingFile fromXFile(const QString &path);
    // A file chosen in the file dialog (its size reads 0 when it cannot be told).
    static OutgoingFile fromPlatformFile(const QString &path);
    // Content held in memory: no path, no range reader.
    static OutgoingFile inMemory(QString name, QByteArray bytes);

    const QString &name() const { return _name; }
    const std::optional<QString> &path() const { return _path; }
    bool readsRanges() const { return bool(_range); }

    QCoro::Task<qint64> length() const;
    QCoro::Task<QByteArray> readAsBytes() const;
    // A SliceSource over the file on disk, else a BytesSource over the content.
    QCoro::Task<std::shared_ptr<SendSource>> source() const;

private:
    QString _name;
    LengthReader _length;
    WholeReader _whole;
    std::optional<QString> _path;
    RangeReader _range;
};

// The regular files among the paths, in order, and whether one of them was
// a folder. Links are followed; folders are never opened; paths that do not
// exist, broken links, pipes and sockets are skipped.
struct LocalFiles {
    QList<OutgoingFile> files;
    bool hadFolder = false;
};
LocalFiles localFiles(const QStringList &paths);
