/*
 * Keeps decrypted voice recordings as files directly inside one private folder, so that they can
 * be played by path. voiceFileFor returns the previous file when it still matches, or else
 * releases it and writes a new one; the returned path is what a later call takes as previous, or
 * what releaseVoiceFile takes. Deletion goes through PrivateFiles::removeTree.
 */
#include "platform/voice_files.h"

#include "platform/private_files.h"
#include "state/voice_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QString voiceFolderName = QStringLiteral("quorin-play");

[[noreturn]] void failVoiceWriting(const QFile &file) {
    throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

// Whether the regular file at path (not a link) holds exactly these bytes.
bool holdsExactly(const QString &path, const QByteArray &bytes) {
    const QFileInfo info(path);
    // The size is compared first, so a file of another length is rejected without being read.
    if (info.isSymLink() || !info.isFile() || info.size() != bytes.size())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

} // namespace

QString voiceFolder() { return QDir(PrivateFiles::folder()).filePath(voiceFolderName); }

void cleanVoiceFiles() {
    try {
        PrivateFiles::removeTree(voiceFolder());
    } catch (const std::exception &) {
        // No private folder: nothing to clean.
    }
}

QString voiceFileFor(const QByteArray &bytes, const QString &mime, qint64 attachmentId, const QString &previous) {
    const QString folder = PrivateFiles::subfolder(voiceFolderName);
    // Both sides are made absolute, so a file in a subfolder or elsewhere does not count, even
    // with equal bytes.
    if (!previous.isEmpty() && QFileInfo(previous).absolutePath() == QDir(folder).absolutePath() && holdsExactly(previous, bytes))
        return previous;
    releaseVoiceFile(previous);
    const QString path = QDir(folder).filePath(PrivateFiles::unguessableName(
        QStringLiteral("quorin-play-%1-").arg(attachmentId), QLatin1Char('.') + voice::fileExtension(mime)));
    QFile file(path);
    // A new file only, never one that is there (or a link planted in its place).
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        failVoiceWriting(file);
    // Permissions are narrowed before the first byte is written. The flush brings a full disk to
    // light here, while the file can still be removed.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        file.close();
        PrivateFiles::removeTree(path);
        failVoiceWriting(file);
    }
    file.close();
    return path;
}

void releaseVoiceFile(const QString &path) {
    if (path.isEmpty())
        return;
    try {
        // voiceFolder may raise; the path cannot be checked then, so nothing is deleted.
        if (QFileInfo(path).absolutePath() != QDir(voiceFolder()).absolutePath())
            return;
    } catch (const std::exception &) {
        return;
    }
    PrivateFiles::removeTree(path);
}
