/*
 * Drives the storage page of a receiving client through fetching, cancelling and clearing its
 * cached media, against a test service that can delay or fail downloads. The fixture has one
 * client send four documents to another, turns off the receiver's automatic downloads so that all
 * four remain to be fetched, and only then opens the page. The tests click controls by key and
 * compare three views of the same work: the client state's fill and plan, the block's usage
 * figures, and what the page and snack bar show. Since these change asynchronously, most steps
 * wait for a condition before going on.
 */
#include "flush_events.h"
#include "many_clients.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/outgoing_file.h"
#include "screens/settings/storage/local_storage_block.h"
#include "screens/settings/storage/storage_settings_page.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/settings_stack.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTest>

Q_LOGGING_CATEGORY(lcStorageFillTest, "velmora.test.storagefill")

namespace {

// Two people, one of whom sent documents to the other; the receiver's
// storage page in a window with its overlay and snack-bar hosts.
class StorageFill : public ManyClients {
protected:
    void SetUp() override {
        ManyClients::SetUp();
        alice = &signIn(QStringLiteral("alice"));
        bob = &signIn(QStringLiteral("bob"));
        const qint64 id = conversation({alice, bob});
        QList<OutgoingFile> files;
        for (int i = 0; i < 4; ++i) {
            // Left uninitialized because the loop below writes every byte.
            QByteArray bytes(1024 * 1024, Qt::Uninitialized);
            // Fixed seeds 30 to 33 give each document different content that is the same on every
            // run.
            QRandomGenerator generator(quint32(30 + i));
            for (char &byte : bytes)
                byte = char(generator.generate());
            files.append(OutgoingFile::inMemory(QStringLiteral("doc%1.pdf").arg(i), bytes));
        }
        // Four files of 1 MiB each are sent here, hence the explicit 60 seconds.
        runTask(alice->state->sendFiles(id, files), std::chrono::seconds(60));
        // Waits until bob holds four messages that are both decrypted and carry an attachment;
        // before that the plan checked below could be incomplete.
        ASSERT_TRUE(waitUntil([&] {
            const QList<Message> list = bob->state->messages(id);
            return std::count_if(list.begin(), list.end(), [](const Message &m) {
                       return m.e2eeState == E2EEState::open && !m.attachments.isEmpty();
                   }) == 4;
        }));
        runTask(bob->state->sync());
        for (const QString &kind : QStringList{"photo", "audio", "video", "document"})
            runTask(bob->state->setAutoDownload(kind, AppState::AutoDownload::never));
        // The tests rely on starting with all four documents still to fetch.
        ASSERT_EQ(bob->state->cachePlan().attachments.size(), 4);

        window = std::make_unique<QWidget>();
        window->resize(480, 1400);
        // The window is the parent of the stack and the hosts, so they are deleted with it.
        stack = new SettingsStack(new QWidget, window.get());
        stack->setGeometry(window->rect());
        snacks = new toolkit::SnackBarHost(window.get());
        new toolkit::OverlayHost(window.get());
        window->show();
        page = new StorageSettingsPage(*bob->state);
        runDetached(stack->push(page), lcStorageFillTest(), "page: ");
        block = page->findChild<LocalStorageBlock *>();
        // The first figures must be in before a test clicks, as the block redraws when they come.
        ASSERT_TRUE(waitUntil([&] { return !block->busy(); }));
    }

    // The window goes first, while bob's state, which the page works on, still exists; the flush
    // then handles the events left over.
    void TearDown() override {
        window.reset();
        flushEvents();
    }

    // Returns null for a hidden control as well as a missing one, so the tests also use it to
    // check that a control is gone.
    QWidget *find(const char *key) const {
        flushEvents();
        for (QWidget *widget : window->findChildren<QWidget *>(QString::fromLatin1(key)))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    // Clicks a control once it shows: the block redraws itself as the figures come.
    void click(const char *key) {
        QWidget *control = nullptr;
        // Looks the control up again on each try, so the pointer clicked is the one found last and
        // not one from before a redraw.
        ASSERT_TRUE(waitUntil([&] { return (control = find(key)) != nullptr; })) << key;
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        flushEvents();
    }

    // Uses bob's locale, so expected texts are in the language of his page.
    QString tr(const char *key, const l10n::Params &params = {}) const {
        return l10n::trLang(bob->state->locale(), QString::fromLatin1(key), params);
    }

    Client *alice = nullptr;
    Client *bob = nullptr;
    std::unique_ptr<QWidget> window;
    // These pointers own nothing: the window's widget tree does, and they are invalid once
    // TearDown resets it.
    SettingsStack *stack = nullptr;
    toolkit::SnackBarHost *snacks = nullptr;
    StorageSettingsPage *page = nullptr;
    LocalStorageBlock *block = nullptr;
};

} // namespace

// The missing media are fetched once confirmed, with the progress shown and a
// way to stop: a cancelled fill leaves the rest for later. Fetched again to
// the end, the page tells how many came; emptied, the cache holds no media.
TEST_F(StorageFill, RefillWithCancelThenToTheEndThenClear) {
    // Slow downloads keep the first fill running until it is cancelled.
    for (const char *path : {"/api/attachments/{id}", "/api/attachments/{id}/url", "/storage/files/{id}/{secret}"})
        service.delayNext("GET", QString::fromLatin1(path), std::chrono::milliseconds(1500), 4);
    // The first click only asks; the fill starts with the confirmation.
    click("cache-refill");
    click("confirm-ok");
    ASSERT_TRUE(waitUntil([&] { return find("cache-fill") != nullptr; }));
    EXPECT_FALSE(find("cache-size")->isEnabled()) << "no new limit while a fill runs";
    click("cache-cancel");
    // Both halves matter: the state drops its fill, and the page has redrawn with the button that
    // starts a new one.
    ASSERT_TRUE(waitUntil([&] { return !bob->state->cacheFill() && find("cache-refill") != nullptr; }));
    EXPECT_EQ(find("cache-fill"), nullptr);
    EXPECT_FALSE(bob->state->cachePlan().attachments.isEmpty()) << "the cancelled fill left files to fetch";

    // Removes delays the cancelled fill did not use up, which would slow the second one.
    service.clearFaults();
    // Read before the second fill empties the plan. The message counts only this run, so if the
    // first fill had finished one document, 3 is expected here and not 4.
    const int missing = int(bob->state->cachePlan().attachments.size());
    click("cache-refill");
    click("confirm-ok");
    const QString done = tr("storage_refill_done", {{QStringLiteral("count"), QString::number(missing)}});
    ASSERT_TRUE(waitUntil([&] { return snacks->currentText() == done; })) << snacks->currentText().toStdString();
    // The limit is 4,194,304 bytes, the four documents together, so files stored by the first fill
    // count too and three alone would not reach it.
    ASSERT_TRUE(waitUntil([&] { return block->usage() && block->usage()->documents > 4 * 1024 * 1024; }));
    EXPECT_EQ(find("cache-refill"), nullptr) << "nothing left to fetch";

    click("cache-clear");
    click("confirm-ok");
    // Once the cache is empty the buttons swap: nothing is left to clear, and the documents can be
    // fetched again.
    ASSERT_TRUE(waitUntil([&] { return block->usage() && block->usage()->documents == 0; }));
    EXPECT_EQ(find("cache-clear"), nullptr);
    EXPECT_NE(find("cache-refill"), nullptr);
}

// Media that fail to come are counted and told; the figures are read again.
TEST_F(StorageFill, FailedDownloadsAreTold) {
    // All three download routes answer 500, so no document can arrive by any of them.
    for (const char *path : {"/api/attachments/{id}", "/api/attachments/{id}/url", "/storage/files/{id}/{secret}"})
        service.failNext("GET", QString::fromLatin1(path), ServiceResponse::error(500, QStringLiteral("internal")), -1);
    click("cache-refill");
    click("confirm-ok");
    ASSERT_TRUE(waitUntil([&] { return !snacks->currentText().isEmpty(); }));
    // The number of failures told may be anything from 1 to 4, but the count of fetched files must
    // be 0.
    QStringList told;
    for (int failed = 1; failed <= 4; ++failed)
        told.append(tr("storage_refill_failed",
                       {{QStringLiteral("count"), QStringLiteral("0")}, {QStringLiteral("failed"), QString::number(failed)}}));
    EXPECT_TRUE(told.contains(snacks->currentText())) << snacks->currentText().toStdString();
    // A failed fill has to end like a finished one, or the page would stay locked.
    EXPECT_FALSE(bob->state->cacheFill());
    EXPECT_NE(find("cache-refill"), nullptr) << "the page is usable again";
}
