#include "storage/file_blob_store.h"

#include "storage/storage_logging.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString tmpSuffix = QStringLiteral(".tmp");

[[noreturn]] void throwErrno(const char *what, const QString &path) {
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path.toStdString());
}

void writeWholeFile(const QString &path, const QByteArray &bytes) {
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
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throwErrno("cannot flush", path);
    }
    if (::close(fd) != 0)
        throwErrno("cannot close", path);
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
    co_return std::make_unique<FileBlobStore>(folder);
}

FileBlobStore::FileBlobStore(QString folder) : _folder(std::move(folder)) {}

QString FileBlobStore::fileOf(const QString &key) const {
    return _folder + QLatin1Char('/') + QString(key).replace(QLatin1Char('/'), QLatin1Char('~'));
}

QCoro::Task<> FileBlobStore::write(QString key, QByteArray bytes) {
    const QString target = fileOf(key);
    const QString temporary = target + QLatin1Char('.') + QString::number(_writes++) + tmpSuffix;
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    try {
        writeWholeFile(temporary, bytes);
        if (::rename(temporaryPath.constData(), QFile::encodeName(target).constData()) != 0)
            throwErrno("cannot replace", target);
    } catch (...) {
        ::unlink(temporaryPath.constData()); // a failed write leaves no partial file behind
        throw;
    }
    co_return;
}

QCoro::Task<std::optional<QByteArray>> FileBlobStore::read(QString key) {
    QFile file(fileOf(key));
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<> FileBlobStore::remove(QString key) {
    // unlink removes a symbolic link itself, never its target.
    ::unlink(QFile::encodeName(fileOf(key)).constData());
    co_return;
}

QCoro::Task<QStringList> FileBlobStore::keys() {
    QStringList keys;
    for (const auto &entry : std::filesystem::directory_iterator(QFile::encodeName(_folder).toStdString())) {
        if (!entry.is_regular_file() || entry.is_symlink())
            continue;
        QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string()));
        if (name.endsWith(tmpSuffix))
            continue;
        keys.append(name.replace(QLatin1Char('~'), QLatin1Char('/')));
    }
    co_return keys;
}

QCoro::Task<qint64> FileBlobStore::length(QString key) {
    struct stat info {};
    if (::lstat(QFile::encodeName(fileOf(key)).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        co_return 0;
    co_return static_cast<qint64>(info.st_size);
}

QCoro::Task<> FileBlobStore::clear() {
    for (const auto &entry : std::filesystem::directory_iterator(QFile::encodeName(_folder).toStdString())) {
        std::error_code error;
        // remove_all never follows symbolic links: a link is removed, its target stays.
        std::filesystem::remove_all(entry.path(), error);
        if (error)
            qCWarning(lcStorage) << "cannot delete" << QString::fromStdString(entry.path().string()) << error.message().c_str();
    }
    co_return;
}
