/*
 * Makes and checks the folders for private temporary files, names those files and deletes them.
 * Both folder functions end in ensurePrivateFolder, so the checks run again on each call.
 */
#include "platform/private_files.h"

#include "crypto/secure_random.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <ftw.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the folder (mode 0700) or checks the one that is there: a real
// folder, not a link, owned by this user; its mode is tightened to 0700.
void ensurePrivateFolder(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is accepted here because the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make the private folder " + native.toStdString());
    struct stat status {};
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        throw std::runtime_error("the private folder is not a folder of this user: " + native.toStdString());
    if ((status.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw std::runtime_error("cannot restrict the private folder " + native.toStdString());
}

int removeEntry(const char *path, const struct stat *, int type, struct FTW *) {
    // FTW_DP marks a folder whose contents were already visited, so rmdir finds it empty if they
    // could be deleted.
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    // Zero keeps the walk going after a failed deletion.
    return 0;
}

} // namespace

QString PrivateFiles::folder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        throw std::runtime_error("no runtime or cache location for private files");
    // A failure here is not checked: the mkdir that follows then fails and throws.
    QDir().mkpath(base);
    const QString path = QDir(base).filePath(QStringLiteral("quorin-private"));
    ensurePrivateFolder(path);
    return path;
}

QString PrivateFiles::subfolder(const QString &name) {
    // Only one level is made, so the parent of a nested name must already exist.
    const QString path = QDir(folder()).filePath(name);
    ensurePrivateFolder(path);
    return path;
}

QString PrivateFiles::randomHex32() { return QString::fromLatin1(secureRandomBytes(16).toHex()); }

QString PrivateFiles::unguessableName(const QString &prefix, const QString &suffix) {
    return prefix + randomHex32() + suffix;
}

void PrivateFiles::removeTree(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0)
        return;
    // A link to a folder is removed here as a link, and its target is not entered.
    if (!S_ISDIR(status.st_mode)) {
        ::unlink(native.constData());
        return;
    }
    // Depth first, links taken as links (FTW_PHYS), within one file system.
    ::nftw(native.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}
