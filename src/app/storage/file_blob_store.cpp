#include "storage/file_blob_store.h"

#include "storage/storage_logging.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString tmpSuffix = QStringLiteral(".tmp");

[[noreturn]] void throwErrno(const char *what, const QString &path) {
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path.toStdString());
}

// Creates the file with the whole content and gives it back still open.
int writeNewFile(const QString &path, const QByteArray &bytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throwErrno("cannot create", path);
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            errno = error;
            throwErrno("cannot write", path);
        }
        data += written;
        left -= written;
    }
    return fd;
}

// Puts the content of a file just written on disk, with the size it needs
// to be read back, and closes it.
void flushAndClose(int fd, const QString &path) {
    if (::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throwErrno("cannot flush", path);
    }
    if (::close(fd) != 0)
        throwErrno("cannot close", path);
}

void writeWholeFile(const QString &path, const QByteArray &bytes) { flushAndClose(writeNewFile(path, bytes), path); }

// A rename is durable only once the folder that holds the name is on disk too.
void syncFolder(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throwErrno("cannot open", folder);
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    if (!synced)
        throwErrno("cannot flush", folder);
}

void replaceFile(const QString &folder, const QString &target, const QString &temporary, const QByteArray &bytes) {
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    try {
        writeWholeFile(temporary, bytes);
        if (::rename(temporaryPath.constData(), QFile::encodeName(target).constData()) != 0)
            throwErrno("cannot replace", target);
    } catch (...) {
        ::unlink(temporaryPath.constData()); // a failed write leaves no partial file behind
        throw;
    }
    syncFolder(folder);
}

// Runs work on every item on the pool's threads only (the calling thread
// waits, so a pool of one thread does the work on one thread), and returns
// once all are done.
template <typename Item, typename Work>
void onPoolAlone(QThreadPool &pool, QList<Item> &items, Work work) {
    std::atomic<qsizetype> next = 0;
    const int runners = int(std::min<qsizetype>(std::max(pool.maxThreadCount(), 1), items.size()));
    QSemaphore finished;
    for (int runner = 0; runner < runners; ++runner) {
        pool.start([&] {
            for (qsizetype i = next++; i < items.size(); i = next++)
                work(items[i]);
            finished.release();
        });
    }
    finished.acquire(runners);
}

// One key's new content on its way through a temporary file.
struct Replacement {
    QString target;
    QString temporary;
    BlobStore::Content content;
    std::optional<qint64> size;  // none: the key goes
    std::exception_ptr error;
    bool replaced = false;
};

// Each content is made on the makers (the cores) and handed at once to the
// writers, which write its temporary file and start the disk on it at once;
// the flushers then wait for each file to be on disk. The disk works while the
// next contents are made, and on many files together rather than on one flush
// after another; every made content is freed once written. At most
// `unflushedLimit` written files wait open for their flush. Every temporary
// file is on disk before the first rename, so each key holds its old content
// or its new one whatever moment the machine stops at.
void replaceFiles(const QString &folder, QList<Replacement> &files, QThreadPool &makers, QThreadPool &writers,
                  QThreadPool &flushers, int unflushedLimit) {
    QSemaphore unflushed(unflushedLimit);
    onPoolAlone(makers, files, [&writers, &flushers, &unflushed](Replacement &file) {
        std::optional<QByteArray> bytes;
        try {
            bytes = std::exchange(file.content, {})();
        } catch (...) {
            file.error = std::current_exception();
            return;
        }
        if (!bytes)
            return;
        file.size = bytes->size();
        writers.start([&file, &flushers, &unflushed, bytes = std::move(*bytes)] {
            unflushed.acquire();
            int fd = -1;
            try {
                fd = writeNewFile(file.temporary, bytes);
            } catch (...) {
                file.error = std::current_exception();
                unflushed.release();
                return;
            }
            // Only a hint to begin the write-back now: the flush below is what
            // waits for it and reports what failed.
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            flushers.start([&file, &unflushed, fd] {
                try {
                    flushAndClose(fd, file.temporary);
                } catch (...) {
                    file.error = std::current_exception();
                }
                unflushed.release();
            });
        });
    });
    // Every flush is started by then.
    writers.waitForDone();
    flushers.waitForDone();
    const bool written = std::none_of(files.cbegin(), files.cend(), [](const Replacement &file) { return bool(file.error); });
    if (written) {
        QtConcurrent::blockingMap(&flushers, files, [](Replacement &file) {
            const QByteArray target = QFile::encodeName(file.target);
            // unlink deletes a symbolic link itself, never its target.
            file.replaced = file.size ? ::rename(QFile::encodeName(file.temporary).constData(), target.constData()) == 0
                                      : ::unlink(target.constData()) == 0 || errno == ENOENT;
            if (!file.replaced)
                file.error = std::make_exception_ptr(std::system_error(
                    errno, std::generic_category(), "cannot replace " + file.target.toStdString()));
        });
    }
    // What was not renamed leaves no partial file behind; what was stays replaced.
    bool anyReplaced = false;
    for (const Replacement &file : files) {
        anyReplaced = anyReplaced || file.replaced;
        if (!file.replaced && file.size)
            ::unlink(QFile::encodeName(file.temporary).constData());
    }
    if (anyReplaced)
        syncFolder(folder);
    for (const Replacement &file : files)
        if (file.error)
            std::rethrow_exception(file.error);
}

// Whether a temporary file belongs to a write that may still be running: its
// name carries the id of a process that is alive ("<file>.<pid>-<n>.tmp").
bool writerAlive(const QString &name) {
    const QString stem = name.chopped(tmpSuffix.size());
    const QString tag = stem.mid(stem.lastIndexOf(QLatin1Char('.')) + 1);
    const qsizetype dash = tag.indexOf(QLatin1Char('-'));
    bool isNumber = false;
    const pid_t pid = dash > 0 ? static_cast<pid_t>(tag.left(dash).toLongLong(&isNumber)) : 0;
    if (!isNumber || pid <= 0)
        return false;
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

// The temporary files of writes that never ended (their process was killed).
void removeLeftovers(const QString &folder) {
    for (const auto &entry : std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString())) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string()));
        if (entry.is_symlink() || !entry.is_regular_file() || !name.endsWith(tmpSuffix) || writerAlive(name))
            continue;
        std::error_code error;
        std::filesystem::remove(entry.path(), error);
        if (error)
            qCWarning(lcStorage) << "cannot delete" << QString::fromStdString(entry.path().string())
                                 << error.message().c_str();
    }
}

// Calls visit(key, path) for the file of every key in the folder: regular
// files only, temporary files left out.
template <typename Visit>
void forEachKey(const std::string &folder, Visit visit) {
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string()));
        if (name.endsWith(tmpSuffix))
            continue;
        visit(name.replace(QLatin1Char('~'), QLatin1Char('/')), entry.path());
    }
}

// The size of a regular file; 0 when there is none (a link is not followed).
qint64 lengthOf(const char *path) {
    struct stat info {};
    if (::lstat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<qint64>(info.st_size);
}

// Read with the size the file has when opened, in as few calls as it takes:
// a start reads thousands of entries.
std::optional<QByteArray> readWholeFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    // One byte more than its size: a file that grew meanwhile (or a pipe) is read on, not cut.
    // The room after it lets a reader that looks past the end of a text (the
    // JSON parser does, by up to 64 bytes) read the bytes where they are.
    constexpr qsizetype roomAfter = 64;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size) + 1 + roomAfter);
    bytes.resize(static_cast<qsizetype>(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

// What a job of the worker gives back to the event loop: its value, or the
// error it raised, which take() raises again unchanged on the loop.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    T take() {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Outcome<void> {
    std::exception_ptr error;

    void take() {
        if (error)
            std::rethrow_exception(error);
    }
};

template <typename Work>
QFuture<Outcome<std::invoke_result_t<Work>>> runOn(QThreadPool &worker, Work work) {
    using Result = std::invoke_result_t<Work>;
    return QtConcurrent::run(&worker, [work = std::move(work)]() mutable {
        Outcome<Result> outcome;
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                outcome.value = work();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

} // namespace

QString defaultBlobStoreFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/quorel_local");
}

QCoro::Task<std::unique_ptr<BlobStore>> openBlobStore(QString folder) {
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
    // The folder holds sealed entries and their temporary files: keep it private.
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throwErrno("cannot protect", folder);
    removeLeftovers(folder);
    co_return std::make_unique<FileBlobStore>(folder);
}

FileBlobStore::FileBlobStore(QString folder) : _folder(std::move(folder)) {
    // One thread keeps the operations in the order they were asked.
    _worker.setMaxThreadCount(1);
    // Writing and flushing wait for the disk, not the cores.
    _writers.setMaxThreadCount(writerCount);
    _flushers.setMaxThreadCount(flusherCount);
}

FileBlobStore::~FileBlobStore() { _worker.waitForDone(); }

QString FileBlobStore::fileOf(const QString &key) const {
    return _folder + QLatin1Char('/') + QString(key).replace(QLatin1Char('/'), QLatin1Char('~'));
}

QString FileBlobStore::temporaryOf(const QString &target) {
    // The counter is taken when the write is asked, so two writes of one key never share a file.
    return target + QLatin1Char('.') + QString::number(::getpid()) + QLatin1Char('-') + QString::number(_writes++) +
           tmpSuffix;
}

QCoro::Task<> FileBlobStore::write(QString key, QByteArray bytes) {
    const QString target = fileOf(key);
    const QString temporary = temporaryOf(target);
    const auto job = runOn(_worker, [folder = _folder, target, temporary, bytes] {
        replaceFile(folder, target, temporary, bytes);
    });
    auto outcome = co_await job;
    outcome.take();
}

QList<std::pair<QString, BlobStore::Content>> madeContents(QList<std::pair<QString, QByteArray>> entries) {
    QList<std::pair<QString, BlobStore::Content>> made;
    made.reserve(entries.size());
    for (auto &[key, bytes] : entries)
        made.append({key, [bytes = std::move(bytes)] { return std::optional(bytes); }});
    return made;
}

QCoro::Task<> BlobStore::writeAll(QList<std::pair<QString, QByteArray>> entries) {
    QList<std::pair<QString, Content>> made = madeContents(std::move(entries));
    co_await writeAll(std::move(made));
}

QCoro::Task<QList<std::optional<qint64>>> FileBlobStore::writeAll(QList<std::pair<QString, Content>> entries) {
    QList<Replacement> files;
    files.reserve(entries.size());
    for (auto &[key, content] : entries) {
        const QString target = fileOf(key);
        files.append(Replacement{target, temporaryOf(target), std::move(content), {}, {}});
    }
    entries.clear();
    const auto job = runOn(_worker, [folder = _folder, files = std::move(files), writers = &_writers,
                                     flushers = &_flushers]() mutable {
        replaceFiles(folder, files, *QThreadPool::globalInstance(), *writers, *flushers, unflushedLimit);
        QList<std::optional<qint64>> sizes;
        sizes.reserve(files.size());
        for (const Replacement &file : files)
            sizes.append(file.size);
        return sizes;
    });
    auto outcome = co_await job;
    co_return outcome.take();
}

QCoro::Task<std::optional<QByteArray>> FileBlobStore::read(QString key) {
    const auto job = runOn(_worker, [path = fileOf(key)] { return readWholeFile(path); });
    auto outcome = co_await job;
    co_return outcome.take();
}

QCoro::Task<> FileBlobStore::readEach(QStringList keys, Use use) {
    // Each content is used on the thread that read it, while its bytes are
    // still in the cache, and freed there once used.
    struct Reading {
        QString path;
        qsizetype place = 0;
        std::exception_ptr error;
    };
    QList<Reading> readings;
    readings.reserve(keys.size());
    for (qsizetype place = 0; place < keys.size(); ++place)
        readings.append({fileOf(keys[place]), place, {}});
    const auto job = runOn(_worker, [readings = std::move(readings), use = std::move(use)]() mutable {
        onPoolAlone(*QThreadPool::globalInstance(), readings, [&use](Reading &reading) {
            try {
                use(reading.place, readWholeFile(reading.path));
            } catch (...) {
                reading.error = std::current_exception();
            }
        });
        for (const Reading &reading : readings)
            if (reading.error)
                std::rethrow_exception(reading.error);
    });
    auto outcome = co_await job;
    outcome.take();
}

QCoro::Task<> FileBlobStore::remove(QString key) {
    const auto job = runOn(_worker, [path = QFile::encodeName(fileOf(key))] {
        // unlink removes a symbolic link itself, never its target.
        ::unlink(path.constData());
    });
    auto outcome = co_await job;
    outcome.take();
}

QCoro::Task<QStringList> FileBlobStore::keys() {
    const auto job = runOn(_worker, [folder = QFile::encodeName(_folder).toStdString()] {
        QStringList keys;
        forEachKey(folder, [&keys](QString key, const std::filesystem::path &) { keys.append(std::move(key)); });
        return keys;
    });
    auto outcome = co_await job;
    co_return outcome.take();
}

QCoro::Task<qint64> FileBlobStore::length(QString key) {
    const auto job = runOn(_worker, [path = QFile::encodeName(fileOf(key))] { return lengthOf(path.constData()); });
    auto outcome = co_await job;
    co_return outcome.take();
}

QCoro::Task<QList<std::pair<QString, qint64>>> FileBlobStore::keysAndLengths() {
    const auto job = runOn(_worker, [folder = QFile::encodeName(_folder).toStdString()] {
        QList<std::pair<QString, qint64>> found;
        forEachKey(folder, [&found](QString key, const std::filesystem::path &path) {
            found.append({std::move(key), lengthOf(path.c_str())});
        });
        return found;
    });
    auto outcome = co_await job;
    co_return outcome.take();
}

QCoro::Task<> FileBlobStore::clear(QStringList keep) {
    QSet<QString> keptFiles;
    for (QString &key : keep)
        keptFiles.insert(key.replace(QLatin1Char('/'), QLatin1Char('~')));
    const auto job = runOn(_worker, [folder = QFile::encodeName(_folder).toStdString(), keptFiles] {
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            if (keptFiles.contains(QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string()))))
                continue;
            std::error_code error;
            // remove_all never follows symbolic links: a link is removed, its target stays.
            std::filesystem::remove_all(entry.path(), error);
            if (error)
                qCWarning(lcStorage) << "cannot delete" << QString::fromStdString(entry.path().string())
                                     << error.message().c_str();
        }
    });
    auto outcome = co_await job;
    outcome.take();
}
