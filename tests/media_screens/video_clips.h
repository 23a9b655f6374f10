#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A video made by GStreamer from its test source: `frames` pictures of 320 x 240 at 25 a second, uncompressed in
// Matroska (about 115 KiB a picture) or in VP8 in WebM. Empty when it cannot be made.
inline QByteArray testSourceVideo(int frames, bool uncompressed) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("clip"));
    QStringList pipeline{QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=%1").arg(frames)};
    if (uncompressed)
        pipeline << QStringLiteral("pattern=snow") << QStringLiteral("!")
                 << QStringLiteral("video/x-raw,format=I420,width=320,height=240,framerate=25/1") << QStringLiteral("!")
                 << QStringLiteral("matroskamux");
    else
        pipeline << QStringLiteral("!") << QStringLiteral("video/x-raw,width=320,height=240,framerate=25/1")
                 << QStringLiteral("!") << QStringLiteral("vp8enc") << QStringLiteral("!") << QStringLiteral("webmmux");
    pipeline << QStringLiteral("!") << QStringLiteral("filesink") << QStringLiteral("location=") + path;
    QProcess launch;
    launch.start(QStringLiteral("gst-launch-1.0"), pipeline);
    if (!launch.waitForFinished(120000) || launch.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
