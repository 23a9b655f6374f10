/*
 * Exercises the files that hold voice recordings for playback. voiceFileFor writes the bytes under
 * voiceFolder() and returns the path, which a later call can pass back for reuse; releaseVoiceFile
 * deletes one file and cleanVoiceFiles the whole folder. The tests run in the PrivateRuntimeTest
 * fixture, and two helpers read modes and contents back from disk, so the checks do not rest on
 * the functions under test.
 */
#include "platform/private_files.h"
#include "platform/voice_files.h"

#include "private_runtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// lstat describes a link itself instead of its target. The zeroed status makes a missing path come
// out as mode 0, which matches neither 0600 nor 0700.
int voiceModeOf(const QString &path) {
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

// A file that cannot be opened looks the same as an empty one, so the tests compare against
// non-empty contents.
QByteArray voiceContentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using VoiceFilesTest = PrivateRuntimeTest;

TEST_F(VoiceFilesTest, WritesEachRecordingToAPrivateFileThatOnlyThisUserReads) {
    const QString first = voiceFileFor("first recording", QStringLiteral("audio/ogg"), 42);
    const QString second = voiceFileFor("first recording", QStringLiteral("audio/aac"), 42);
    // Never in the shared temporary folder, never under a name another user could plant a link at.
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(voiceFolder()).absolutePath());
    EXPECT_TRUE(first.startsWith(runtimePath()));
    // Bytes and number are equal here and the MIME type alone differs, yet the two recordings must
    // not share a file.
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("quorin-play-42-")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".ogg")));
    EXPECT_TRUE(second.endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(voiceModeOf(first), 0600);
    EXPECT_EQ(voiceModeOf(voiceFolder()), 0700);
    EXPECT_EQ(voiceContentOf(first), "first recording");
}

TEST_F(VoiceFilesTest, KeepsAFileOnlyWhileItHoldsExactlyTheRecording) {
    const QString kept = voiceFileFor("recording", QStringLiteral("audio/ogg"), 7);
    EXPECT_EQ(voiceFileFor("recording", QStringLiteral("audio/ogg"), 7, kept), kept);

    // Same length, other content: a new file, and the old one is gone.
    const QString replaced = voiceFileFor("recordinG", QStringLiteral("audio/ogg"), 7, kept);
    EXPECT_NE(replaced, kept);
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_EQ(voiceContentOf(replaced), "recordinG");

    // A file swapped for a link is not trusted, and the link's target stays untouched.
    const QString target = QDir(runtimePath()).filePath(QStringLiteral("elsewhere"));
    {
        // The inner scope closes the file, so its bytes are on disk before the link to it is used.
        QFile outside(target);
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write("recordinG");
    }
    ASSERT_TRUE(QFile::remove(replaced));
    // The target holds the very bytes asked for next, so comparing contents through the link would
    // find a match; the link itself has to be noticed.
    ASSERT_TRUE(QFile::link(target, replaced));
    const QString fresh = voiceFileFor("recordinG", QStringLiteral("audio/ogg"), 7, replaced);
    EXPECT_NE(fresh, replaced);
    EXPECT_FALSE(QFileInfo(replaced).isSymLink());
    EXPECT_EQ(voiceContentOf(target), "recordinG");

    // A path outside the folder is neither reused nor deleted.
    const QString other = voiceFileFor("recordinG", QStringLiteral("audio/ogg"), 7, target);
    // The content of target matches too, which leaves its place outside the folder as the reason
    // to refuse it.
    EXPECT_NE(other, target);
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(VoiceFilesTest, ReleaseAndCleaningDeleteTheFilesButNothingElse) {
    const QString one = voiceFileFor("one", QStringLiteral("audio/webm"), 1);
    const QString two = voiceFileFor("two", QStringLiteral("audio/mpeg"), 2);
    releaseVoiceFile(one);
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_TRUE(QFileInfo::exists(two));
    // Releasing a deleted file or an empty path must simply return.
    releaseVoiceFile(one);  // already gone
    releaseVoiceFile(QString());

    // A neighbour in the private folder shows that cleaning does not sweep that folder as a whole.
    const QString beside = QDir(PrivateFiles::folder()).filePath(QStringLiteral("quorin-video"));
    QDir().mkpath(beside);
    cleanVoiceFiles();
    EXPECT_FALSE(QFileInfo::exists(voiceFolder()));
    EXPECT_TRUE(QFileInfo::exists(beside));
}

} // namespace
