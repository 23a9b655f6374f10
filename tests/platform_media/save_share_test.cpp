#include "platform/save_and_share.h"

#include "fake_file_dialogs.h"
#include "run_task.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The list is taken by value so that the coroutine frame owns it; the tests pass temporaries that
// would be gone when the stream is read.
ByteStream chunks(QList<QByteArray> pieces, bool failAtEnd = false) {
    for (QByteArray &piece : pieces)
        co_yield piece;
    // Thrown after the pieces were handed out, so the consumer has already received data when the
    // failure reaches it.
    if (failAtEnd)
        throw std::runtime_error("download failed");
}

class SaveStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_folder.isValid());
        target = QDir(_folder.path()).filePath(QStringLiteral("movie.mkv"));
    }

    QByteArray contentOf(const QString &path) {
        QFile file(path);
        // The marker keeps a file that cannot be opened apart from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Hidden and system entries are included so that a temporary file left beside the target is
    // seen.
    QStringList folderEntries() const { return QDir(_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    // The stream comes as a function, which lets a test see whether and how often it is opened.
    bool save(std::function<ByteStream()> open) {
        return runTask(saveStream(QStringLiteral("movie.mkv"), QStringLiteral("video/x-matroska"), std::move(open)));
    }

    QTemporaryDir _folder;
    FakeFileDialogs dialogs;
    QString target;
    int opened = 0;
};

TEST_F(SaveStreamTest, CancellingAnswersFalseWithoutOpeningTheStream) {
    // `saveTo` is left unset, which the fake dialog reports as a cancelled choice.
    EXPECT_FALSE(save([this] {
        ++opened;
        return chunks({"x"});
    }));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(dialogs.suggested, QStringList{"movie.mkv"});
    EXPECT_TRUE(dialogs.ranAsExternalActivity);
}

TEST_F(SaveStreamTest, WritesTheStreamOverAnExistingFile) {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new content on purpose: overwriting in place without truncating would leave
    // a tail of the old text.
    old.write("a much longer old content that must vanish");
    old.close();
    dialogs.saveTo = target;
    EXPECT_TRUE(save([this] {
        ++opened;
        // The empty piece in the middle must not be taken for the end of the stream.
        return chunks({"new ", "", "content"});
    }));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(contentOf(target), "new content");
    EXPECT_EQ(folderEntries(), QStringList{"movie.mkv"});
}

TEST_F(SaveStreamTest, AFailedSaveLeavesTheOldFileOrNoFileAndRaises) {
    dialogs.saveTo = target;
    // With no earlier file, a failed save must leave nothing behind, neither the target nor a
    // partial file.
    EXPECT_THROW(save([] { return chunks({"partial"}, true); }), std::runtime_error);
    EXPECT_TRUE(folderEntries().isEmpty());

    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's file");
    old.close();
    EXPECT_THROW(save([] { return chunks({"partial", "more"}, true); }), std::runtime_error);
    EXPECT_EQ(contentOf(target), "the user's file");
    EXPECT_EQ(folderEntries(), QStringList{"movie.mkv"});

    // Here the stream itself succeeds; the error comes from a target whose folder does not exist.
    dialogs.saveTo = QDir(_folder.path()).filePath(QStringLiteral("no-such-folder/movie.mkv"));
    EXPECT_THROW(save([] { return chunks({"x"}); }), std::runtime_error);
}

// Installs itself as the share sheet for its own lifetime and keeps the requests in order. The
// destructor clears the registration, so that later tests do not reach a destroyed object.
class RecordingShareSheet final : public ShareSheet {
public:
    RecordingShareSheet() { ShareSheet::replace(this); }
    ~RecordingShareSheet() override { ShareSheet::replace(nullptr); }
    QCoro::Task<> share(ShareRequest request) override {
        requests.push_back(std::move(request));
        co_return;
    }
    std::vector<ShareRequest> requests;
};

TEST(ShareFile, TrimsTheTextAndAnchorsAtTheOriginOrTheWindowsMiddle) {
    QWidget window;
    window.resize(600, 300);
    window.show();
    RecordingShareSheet sheet;
    runTask(shareFile("bytes", QStringLiteral("image/png"), QStringLiteral("a.png"), QRect(5, 6, 7, 8), QStringLiteral("  hi \n")));
    // Text that is only white space is empty once trimmed and is passed on as no text.
    runTask(shareFile("bytes", QStringLiteral("image/png"), QStringLiteral("a.png"), std::nullopt, QStringLiteral("   ")));
    ASSERT_EQ(sheet.requests.size(), 2u);
    EXPECT_EQ(sheet.requests[0].text, QStringLiteral("hi"));
    EXPECT_EQ(sheet.requests[0].origin, QRect(5, 6, 7, 8));
    EXPECT_EQ(sheet.requests[0].name, QStringLiteral("a.png"));
    EXPECT_EQ(sheet.requests[0].mime, QStringLiteral("image/png"));
    EXPECT_FALSE(sheet.requests[1].text);
    // Without an origin, the anchor is a single pixel in the 600 by 300 window: x is 300, half the
    // width, and y is 100, a third of the height.
    EXPECT_EQ(sheet.requests[1].origin, QRect(300, 100, 1, 1));

    const std::optional<QRect> box = widgetRect(&window);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size(), QSize(600, 300));
    EXPECT_FALSE(widgetRect(nullptr));
}

TEST(ShareFile, TheDesktopStandInSavesTheFileAndCopiesItsPath) {
    QTemporaryDir folder;
    // No recording sheet is installed in this test, so sharing ends in the save dialog.
    FakeFileDialogs dialogs;
    dialogs.saveTo = QDir(folder.path()).filePath(QStringLiteral("shared.png"));
    runTask(shareFile("PNG", QStringLiteral("image/png"), QStringLiteral("a.png")));
    EXPECT_EQ(dialogs.suggested, QStringList{"a.png"});
    QFile saved(*dialogs.saveTo);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "PNG");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *dialogs.saveTo);
}

TEST(ShareFile, TheDesktopStandInProposesOnlyASafeName) {
    QTemporaryDir folder;
    FakeFileDialogs dialogs;
    dialogs.saveTo = QDir(folder.path()).filePath(QStringLiteral("shared.png"));
    runTask(shareFile("PNG", QStringLiteral("image/png"), QStringLiteral("../../.config/autostart/x.desktop ")));
    // The folder parts and the trailing space are dropped, leaving only the last component.
    EXPECT_EQ(dialogs.suggested, QStringList{"x.desktop"});
}

TEST(SaveNames, NeverEndWithASpaceOrADot) {
    struct Case {
        QString given;
        QString proposed;
    };
    // Cut to 200 bytes, these would end with a space or a dot.
    const QString stem(199, QLatin1Char('x'));
    // In the long cases the space or dot is byte 200, after 199 x. The cut removes the 50 y and
    // leaves that character last, and trimming it gives the 199 x back. A name with nothing left
    // after trimming becomes "fichier".
    for (const Case &c : {Case{"report.", "report"},
                          Case{"report. . ", "report"},
                          Case{stem + QStringLiteral(" ") + QString(50, QLatin1Char('y')), stem},
                          Case{stem + QStringLiteral(".") + QString(50, QLatin1Char('y')), stem},
                          Case{". . .", "fichier"}}) {
        EXPECT_EQ(safeSaveName(c.given), c.proposed) << c.given.toStdString();
    }
}

} // namespace
