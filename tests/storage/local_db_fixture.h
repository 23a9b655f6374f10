/*
 * Lets a test open the store repeatedly over one folder and look at or change its files from
 * outside. open() hands over the same preferences, secrets and clock each time, so a later store
 * finds the key and entries an earlier one left.
 */
#pragma once

#include "fake_clock.h"
#include "memory_secure_storage.h"
#include "run_task.h"
#include "storage/local_db.h"
#include "storage/preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A local store over a temporary folder, in-memory secure storage and virtual time.
class LocalDbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_root.isValid());
        // Only the path is set here. The preferences file lies beside this folder, so it does not
        // show up in files().
        _folder = _root.filePath(QStringLiteral("quorel_local"));
        _preferences = Preferences::openFile(_root.filePath(QStringLiteral("preferences.json")));
    }

    // Runs the opening to its end and gives null when the store does not open.
    std::shared_ptr<LocalDb> open(bool create = true) {
        LocalDb::OpenOptions options;
        options.create = create;
        options.folder = _folder;
        return runTask(LocalDb::open(*_preferences, _secrets, _clock, options));
    }

    // Entries lie flat in one folder: conv/7 is the file conv~7. The copy is needed because
    // replace() changes the string in place.
    QString fileOf(const QString &name) const {
        return _folder + QLatin1Char('/') + QString(name).replace(QLatin1Char('/'), QLatin1Char('~'));
    }
    // A missing file gives empty bytes, the same as an empty file.
    QByteArray fileBytes(const QString &name) const {
        QFile file(fileOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void setFileBytes(const QString &name, const QByteArray &bytes) const {
        QFile file(fileOf(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QStringList files() const { return QDir(_folder).entryList(QDir::Files, QDir::Name); }
    // Everything in the folder: files, folders and symbolic links (dangling ones too).
    QStringList everything() const {
        return QDir(_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                       QDir::Name);
    }
    // The store key as it is kept in secure storage.
    QByteArray storeKey() const {
        return QByteArray::fromBase64(_secrets.value(QStringLiteral("local_db_key")).toLatin1());
    }

    QTemporaryDir _root;
    QString _folder;
    std::unique_ptr<Preferences> _preferences;
    MemorySecureStorage _secrets;
    FakeClock _clock;
};
