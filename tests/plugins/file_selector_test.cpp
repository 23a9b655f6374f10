// Where the session has a desktop portal, the file selector's dialogs are
// its chooser's: they answer what the person picked there, and nothing when
// they cancelled.
#include "portal_file_dialogs.h"
#include "qt_file_dialogs.h"
#include "run_task.h"
#include "test_portal.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
};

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

// The open dialog among the application's windows, once it shows.
QFileDialog *shownDialog() {
    QFileDialog *found = nullptr;
    waitUntil([&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(window); dialog && dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

// Without a portal, Qt's own dialog answers what the person chose, nothing
// when they cancelled, and nothing when the dialog went away unanswered.
TEST_F(FileSelectorTest, QtsOwnDialogAnswersAndEndsWhenTheDialogGoes) {
    QtFileDialogs own;
    auto picking = own.openFiles(FileDialogs::Filter::pictures);
    QFileDialog *dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(picked);
    // As its open button does.
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_EQ(runTask(std::move(picking)), QStringList{picked});

    auto cancelling = own.saveFile(QStringLiteral("photo.png"));
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    const QPointer<QFileDialog> cancelled(dialog);
    dialog->reject();
    EXPECT_EQ(runTask(std::move(cancelling)), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return cancelled.isNull(); })) << "the answered dialog is deleted";

    auto abandoned = own.openFiles(FileDialogs::Filter::allFiles);
    dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    delete dialog;
    EXPECT_TRUE(runTask(std::move(abandoned), std::chrono::seconds(5)).isEmpty());
}

} // namespace

