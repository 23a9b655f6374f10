// The file selector's dialogs answer what the person picks in them, and
// nothing when they cancel or the dialog goes away unanswered: the desktop
// portal's chooser where the session has a portal, else Qt's own dialog.
#include "portal_file_dialogs.h"
#include "qt_file_dialogs.h"
#include "run_task.h"
#include "test_portal.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the file dialog once it shows.
void whenTheDialogShows(std::function<void(QFileDialog *)> act) {
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible()) {
                poll->deleteLater();
                act(dialog);
                return;
            }
        }
    });
    poll->start(20);
}

class FileSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG");
    }

    QTemporaryDir folder;
    const QString picked = folder.filePath(QStringLiteral("holiday.png"));
    QtFileDialogs dialogs;
};

TEST_F(FileSelectorTest, TheOpenDialogAnswersTheFileThePersonPicks) {
    whenTheDialogShows([this](QFileDialog *dialog) {
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QtFileDialogs::nameFilter(FileDialogs::Filter::pictures)});
        dialog->setDirectory(folder.path());
        dialog->selectFile(picked);
        dialog->accept();
    });
    EXPECT_EQ(runTask(dialogs.openFiles(FileDialogs::Filter::pictures)), QStringList{picked});
}

TEST_F(FileSelectorTest, TheSaveDialogProposesTheNameAndAnswersThePlaceChosen) {
    const QString target = folder.filePath(QStringLiteral("copy.png"));
    whenTheDialogShows([&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->setDirectory(folder.path());
        dialog->selectFile(target);
        dialog->accept();
    });
    EXPECT_EQ(runTask(dialogs.saveFile(QStringLiteral("photo.png"))), target);
}

TEST_F(FileSelectorTest, ACancelledOrVanishedDialogAnswersNothing) {
    whenTheDialogShows([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_TRUE(runTask(dialogs.openFiles(FileDialogs::Filter::allFiles)).isEmpty());
    // Destroyed without an answer (its window closed under it): the wait ends.
    whenTheDialogShows([](QFileDialog *dialog) { delete dialog; });
    EXPECT_EQ(runTask(dialogs.saveFile(QStringLiteral("x.txt")), std::chrono::seconds(5)), std::nullopt);
}

TEST_F(FileSelectorTest, ThePortalsChooserAnswersWhereTheSessionHasAPortal) {
    DesktopFileDialogs desktop;
    TestPortal portal;
    ASSERT_TRUE(portal.running()) << "the portal cannot take its name on the test's session bus";
    portal.files = {picked};
    EXPECT_EQ(runTask(desktop.openFiles(FileDialogs::Filter::pictures)), QStringList{picked});
    EXPECT_EQ(runTask(desktop.saveFile(QStringLiteral("photo.png"))), picked);
    ASSERT_EQ(portal.requests.size(), 2);
    EXPECT_EQ(portal.requests[0].first, QStringLiteral("OpenFile"));
    EXPECT_TRUE(portal.requests[0].second.value(QStringLiteral("multiple")).toBool());
    EXPECT_TRUE(portal.requests[0].second.contains(QStringLiteral("filters")));
    EXPECT_EQ(portal.requests[1].second.value(QStringLiteral("current_name")).toString(), QStringLiteral("photo.png"));

    portal.files.clear();  // the person cancels
    EXPECT_TRUE(runTask(desktop.openFiles(FileDialogs::Filter::allFiles)).isEmpty());
    EXPECT_EQ(runTask(desktop.saveFile(QStringLiteral("photo.png"))), std::nullopt);
}

} // namespace

