// The preferences store on disk: it holds the user's id and the locked
// conversations, so only the user may read it.
#include "storage/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The permissions of the user, group and others (Qt repeats the owner's as the user's).
QFile::Permissions modeOf(const QString &path) {
    return QFileInfo(path).permissions() &
           (ownerOnlyFolder | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
            QFile::WriteOther | QFile::ExeOther);
}

TEST(PreferencesFile, IsTheUsersAloneInAFolderOfTheUsersOwn) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    struct Case {
        const char *name;
        bool existing;  // an earlier version's store, made readable by all
    };
    for (const Case &c : {Case{"new", false}, Case{"earlier", true}}) {
        SCOPED_TRACE(c.name);
        const QString folder = root.filePath(QString::fromLatin1(c.name) + QStringLiteral("/config"));
        const QString path = folder + QStringLiteral("/preferences.json");
        if (c.existing) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile earlier(path);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write(R"({"user_id": 7})");
            earlier.close();
            const QFile::Permissions open = ownerOnlyFile | QFile::ReadGroup | QFile::ReadOther;
            ASSERT_TRUE(QFile::setPermissions(path, open));
            ASSERT_TRUE(QFile::setPermissions(folder, ownerOnlyFolder | QFile::ReadOther | QFile::ExeOther));
        }
        {
            const auto preferences = Preferences::openFile(path);
            EXPECT_EQ(preferences->getInt(QStringLiteral("user_id")), c.existing ? std::optional<qint64>(7) : std::nullopt);
            preferences->setInt(QStringLiteral("user_id"), 42);
            preferences->setStringList(QStringLiteral("locked"), {QStringLiteral("5")});
            preferences->sync();
        }
        EXPECT_EQ(modeOf(path), ownerOnlyFile);
        EXPECT_EQ(modeOf(folder), ownerOnlyFolder);
        EXPECT_EQ(Preferences::openFile(path)->getInt(QStringLiteral("user_id")), 42) << "written and read back";
    }
}

}  // namespace
