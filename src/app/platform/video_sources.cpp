/*
 * Turns a video's byte stream into a private file that a player can open by path, and removes it
 * afterwards. A source is a plain string: one that begins with "http" is an address and is
 * withdrawn from the media server, any other is a file path and is unlinked. Whoever receives a
 * path from createVideoSource() has to give it to releaseVideoSource() when done.
 */
#include "platform/video_sources.h"

#include "platform/loopback_media_server.h"
#include "platform/private_files.h"
#include "platform/video_player.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

bool isAddress(const QString &source) { return source.startsWith(QLatin1String("http")); }

[[noreturn]] void failWriting(const QFile &file) {
    throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

QString videoFolder() { return QDir(PrivateFiles::folder()).filePath(QStringLiteral("quorin-video")); }

// Compared as a whole, so an unknown type, or a known one with parameters such as "video/webm;
// codecs=vp9", gives "mp4".
QString videoExtension(const QString &mime) {
    if (mime == QLatin1String("video/webm"))
        return QStringLiteral("webm");
    if (mime == QLatin1String("video/quicktime"))
        return QStringLiteral("mov");
    if (mime == QLatin1String("video/x-matroska"))
        return QStringLiteral("mkv");
    return QStringLiteral("mp4");
}

// Removes the whole folder with every source in it, so call it only while no video still needs its
// file.
void cleanVideoSources() {
    try {
        PrivateFiles::removeTree(videoFolder());
    } catch (const std::exception &) {
        // No private folder: nothing to clean.
    }
}

QCoro::Task<QString> createVideoSource(ByteStream chunks, QString mime, qint64 attachmentId) {
    const QString folder = PrivateFiles::subfolder(QStringLiteral("quorin-video"));
    // The unguessable part lets the same attachment be written twice without a clash.
    const QString path = QDir(folder).filePath(
        PrivateFiles::unguessableName(QString::number(attachmentId) + QLatin1Char('-'), QLatin1Char('.') + videoExtension(mime)));
    QFile file(path);
    // A new file only, never one that is there (or a link planted in its place).
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        failWriting(file);
    // Readable by this user only, like its folder.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.close();
        releaseVideoSource(path);
        failWriting(file);
    }
    try {
        for (auto chunk = co_await chunks.begin(); chunk != chunks.end(); co_await ++chunk) {
            if (const QByteArray &bytes = *chunk; file.write(bytes) != bytes.size())
                failWriting(file);
        }
        // close() returns nothing, so a full disk would go unnoticed without this check.
        if (!file.flush())
            failWriting(file);
        file.close();
    } catch (...) {
        file.close();
        // A half-written file must not stay: the caller gets no path by which to release it.
        releaseVideoSource(path);
        throw;
    }
    co_return path;
}

void releaseVideoSource(const QString &source) {
    if (isAddress(source)) {
        withdrawPlainSource(source);
        return;
    }
    const QByteArray native = QFile::encodeName(source);
    // A file that is already gone counts as released, so a second release does not raise.
    if (::unlink(native.constData()) != 0 && errno != ENOENT && errno != EBUSY)
        throw std::runtime_error("cannot delete " + source.toStdString() + ": " + std::strerror(errno));
}

namespace {

std::shared_ptr<VideoPlayers> &installedPlayers() {
    static std::shared_ptr<VideoPlayers> players;
    return players;
}

} // namespace

void installVideoPlayers(std::shared_ptr<VideoPlayers> players) { installedPlayers() = std::move(players); }

// Raises when no plug-in is installed, so callers need no null check for that case.
std::unique_ptr<VideoPlayer> videoController(const QString &source) {
    const auto &players = installedPlayers();
    if (!players)
        throw std::runtime_error("no video player on this system");
    return players->create(source);
}

// Unlike releaseVideoSource(), it ignores the result: a failed deletion is not reported.
void deleteCompressed(const QString &path) { ::unlink(QFile::encodeName(path).constData()); }
