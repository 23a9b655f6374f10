#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Puts the application's painted pictures where the program looks for them
// ("data/app_assets" beside the running program), as a link to the build's.
inline void linkAppAssets(const QString &assets) {
    const QString data = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString link = data + QStringLiteral("/app_assets");
    if (!QFileInfo::exists(link))
        QFile::link(assets, link);
}
