#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Puts the application's painted pictures where the program looks for them
// ("data/app_assets" beside the running program), as a link to the build's,
// for as long as it lives: other tests of the program see no pictures.
class AppAssetsLink {
public:
    explicit AppAssetsLink(const QString &assets)
        : _link(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app_assets"))) {
        QDir().mkpath(QFileInfo(_link).path());
        _made = !QFileInfo(_link).isSymLink() && !QFileInfo::exists(_link) && QFile::link(assets, _link);
    }
    ~AppAssetsLink() {
        if (_made)
            QFile::remove(_link);
    }
    AppAssetsLink(const AppAssetsLink &) = delete;
    AppAssetsLink &operator=(const AppAssetsLink &) = delete;

private:
    QString _link;
    bool _made = false;
};
