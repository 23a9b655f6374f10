/*
 * Finds the build folder by climbing from the running program, then reads other locations from the
 * CMake cache found there. Source and asset paths therefore depend on the build folder being found
 * first. Each result is kept in a function's static variable, worked out at the first call, which
 * lets other static initialisers call in. A failure prints its reason and aborts.
 */
#include "build_paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// A literal, not a QString: tests call these functions from their own static
// initialisers, which may run before this file's.
constexpr QLatin1String cacheFile("CMakeCache.txt");

[[noreturn]] void fail(const QString &why) {
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::abort();
}

QString findBuildFolder() {
    // The link is resolved to the program's real path, so the working folder and the way it was
    // started do not matter.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    for (QDir folder = QFileInfo(program).dir();; ) {
        if (folder.exists(cacheFile))
            return folder.absolutePath();
        // cdUp() fails at the root, which ends the search.
        if (!folder.cdUp())
            fail(QStringLiteral("%1 is not inside a build folder (no %2 above it)").arg(program, cacheFile));
    }
}

// The value of one entry ("NAME:TYPE=value") of the build's cache.
QString cacheEntry(const QString &name) {
    const QString path = inBuildFolder(cacheFile);
    QFile cache(path);
    if (!cache.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read %1: %2").arg(path, cache.errorString()));
    const QString prefix = name + QLatin1Char(':');
    while (!cache.atEnd()) {
        QByteArray raw = cache.readLine();
        if (raw.endsWith('\n'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        // The value starts after the first '=', so it may contain others: "A:PATH=/x=y" gives
        // "/x=y". The ':' in the prefix keeps a longer name from matching.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(prefix) && equals > 0)
            return line.mid(equals + 1);
    }
    fail(QStringLiteral("%1 has no entry %2").arg(path, name));
}

}  // namespace

QString buildFolder() {
    static const QString folder = findBuildFolder();
    return folder;
}

QString sourceFolder() {
    static const QString folder = cacheEntry(QStringLiteral("CMAKE_HOME_DIRECTORY"));
    return folder;
}

QString inBuildFolder(const QString &relative) { return buildFolder() + QLatin1Char('/') + relative; }

QString inSourceFolder(const QString &relative) { return sourceFolder() + QLatin1Char('/') + relative; }

QString screenshotFolder(const QString &area) { return inBuildFolder(QStringLiteral("screenshots/") + area); }

QString appAssetsFolder() {
    static const QString folder = cacheEntry(QStringLiteral("VELMORA_RUNNER_DATA_DIR")) + QStringLiteral("/app_assets");
    return folder;
}
