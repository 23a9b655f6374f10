/*
 * Checks outgoing files made from a path or from memory, and the pickers that obtain them from the
 * file dialogs. The fixture writes real files into a temporary folder, and the tests compare name,
 * length, bytes and the kind of send source: a SliceSource for a file on disk, a BytesSource for
 * content in memory. For the pickers, a fake dialog object supplies the chosen paths and records
 * the filter of each request.
 */
#include "platform/media_picker.h"
#include "platform/outgoing_file.h"

#include "crypto/bytes_source.h"
#include "crypto/slice_source.h"

#include "fake_file_dialogs.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class OutgoingFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(_files.isValid()); }

    QString write(const QString &name, const QByteArray &content) {
        const QString path = QDir(_files.path()).filePath(name);
        QFile file(path);
        // An ASSERT macro returns without a value, so a helper that returns a path can only use
        // EXPECT.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile closes and flushes as it goes out of scope, so the content is on disk before
        // the caller uses the path.
        file.write(content);
        return path;
    }

    QTemporaryDir _files;
};

TEST_F(OutgoingFileTest, AFileOnDiskIsReadWholeOrPieceByPiece) {
    QByteArray content(600 * 1024, Qt::Uninitialized);
    // As 7 is odd, the pattern repeats only every 256 bytes; a range that starts a few bytes off
    // therefore compares unequal.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    const QString path = write(QStringLiteral("clip \\ one.bin"), content);

    for (const OutgoingFile &file : {OutgoingFile::fromXFile(path), OutgoingFile::fromPlatformFile(path)}) {
        // Only "/" separates; a backslash is part of the name here.
        EXPECT_EQ(file.name(), QStringLiteral("clip \\ one.bin"));
        EXPECT_EQ(file.path(), path);
        EXPECT_EQ(runTask(file.length()), content.size());
        EXPECT_EQ(runTask(file.readAsBytes()), content);
        const std::shared_ptr<SendSource> source = runTask(file.source());
        ASSERT_NE(dynamic_cast<SliceSource *>(source.get()), nullptr);
        EXPECT_EQ(source->length(), content.size());
        // The end is exclusive: reading 100 to 307200 gives 307100 bytes.
        EXPECT_EQ(runTask(source->read(100, 300 * 1024)), content.mid(100, 300 * 1024 - 100));
    }
}

TEST_F(OutgoingFileTest, AFileDeletedAfterItWasChosenFailsWhenRead) {
    const QString path = write(QStringLiteral("gone.txt"), "abc");
    const OutgoingFile dropped = OutgoingFile::fromXFile(path);
    const OutgoingFile chosen = OutgoingFile::fromPlatformFile(path);
    // Taken while the file still exists, so the later failure comes from the read and not from
    // making the source.
    const std::shared_ptr<SendSource> source = runTask(dropped.source());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_THROW(runTask(dropped.length()), std::runtime_error);
    EXPECT_THROW(runTask(dropped.readAsBytes()), std::runtime_error);
    EXPECT_ANY_THROW(runTask(source->read(0, 3)));
    // The dialog's file tells no size any more: 0.
    EXPECT_EQ(runTask(chosen.length()), 0);
}

TEST_F(OutgoingFileTest, ContentInMemoryHasNoPathAndGivesABytesSource) {
    const OutgoingFile photo = OutgoingFile::inMemory(QStringLiteral("photo.jpg"), "JPEG");
    EXPECT_FALSE(photo.path());
    EXPECT_FALSE(photo.readsRanges());
    EXPECT_EQ(runTask(photo.length()), 4);
    EXPECT_NE(dynamic_cast<BytesSource *>(runTask(photo.source()).get()), nullptr);
    // An empty path passed to the constructor counts as no path, so path() holds nothing rather
    // than an empty string.
    const OutgoingFile emptyPath(
        QStringLiteral("x"), [] () -> QCoro::Task<qint64> { co_return 0; }, []() -> QCoro::Task<QByteArray> { co_return {}; },
        QString());
    EXPECT_FALSE(emptyPath.path());
}

TEST_F(OutgoingFileTest, PicksGoThroughTheOpenDialogWithTheirFilters) {
    FakeFileDialogs dialogs;
    dialogs.chosen = {write(QStringLiteral("1.png"), "1"), write(QStringLiteral("2.png"), "2"), write(QStringLiteral("3.png"), "3")};

    EXPECT_EQ(runTask(MediaPicker::gallery()).size(), 3);
    EXPECT_TRUE(dialogs.ranAsExternalActivity);
    EXPECT_EQ(runTask(MediaPicker::cameraShot()).size(), 3);
    EXPECT_EQ(runTask(MediaPicker::documents()).size(), 3);
    const std::optional<OutgoingFile> photo = runTask(MediaPicker::photo(2160));
    ASSERT_TRUE(photo);
    // The dialog answers with three files, and photo() keeps the first.
    EXPECT_EQ(photo->name(), QStringLiteral("1.png"));
    // The filters are in call order; a camera shot asks for the same kinds as the gallery.
    EXPECT_EQ((dialogs.filters), (QList<FileDialogs::Filter>{FileDialogs::Filter::picturesAndVideos,
                                                             FileDialogs::Filter::picturesAndVideos,
                                                             FileDialogs::Filter::allFiles, FileDialogs::Filter::pictures}));

    dialogs.chosen.clear(); // cancelled
    EXPECT_TRUE(runTask(MediaPicker::documents()).isEmpty());
    EXPECT_FALSE(runTask(MediaPicker::photo()));
}

} // namespace
