#pragma once

#include "engine/messenger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <initializer_list>

// A private folder holding "a.txt", "b.txt" and an empty "folder", as a user would copy or drop them.
class SampleFiles {
public:
    SampleFiles() {
        for (const char *name : {"a.txt", "b.txt"}) {
            QFile file(path(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(name);
        }
        QDir(_folder.path()).mkdir(QStringLiteral("folder"));
    }

    bool isValid() const {
        return _folder.isValid() && QFile::exists(path("a.txt")) && QFile::exists(path("b.txt")) &&
               QFileInfo(path("folder")).isDir();
    }
    QString path(const char *name) const { return QDir(_folder.path()).filePath(QString::fromLatin1(name)); }

    // The paths of the named entries as a channel's list value.
    velmora::engine::Value paths(std::initializer_list<const char *> names) const {
        velmora::engine::ValueList list;
        for (const char *name : names)
            list.emplace_back(path(name));
        return velmora::engine::Value(std::move(list));
    }

private:
    QTemporaryDir _folder;
};
