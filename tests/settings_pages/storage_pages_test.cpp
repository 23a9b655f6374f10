#include "settings_pages_fixture.h"

#include "report_routes.h"
#include "screens/settings/storage/auto_clean_page.h"
#include "screens/settings/storage/data_usage_page.h"
#include "screens/settings/storage/local_storage_block.h"
#include "screens/settings/storage/my_files_page.h"
#include "screens/settings/storage/my_storage_block.h"
#include "screens/settings/storage/storage_by_chat_page.h"
#include "screens/settings/storage/storage_figures.h"
#include "screens/settings/storage/storage_settings_page.h"
#include "state/data_usage.h"
#include "widgets/formatters.h"

#include <QLabel>

namespace {

// The storage pages redraw their blocks as answers come: a control made anew
// shows on the next turn of the event loop, and is clicked once it shows.
class StoragePages : public SettingsPagesTest {
protected:
    void tap(const char *key) {
        QWidget *control = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (control = find(key)) != nullptr; })) << key;
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        flushEvents();
    }
};

Json storedFile(qint64 id, const char *category, qint64 size) {
    return Json{{"id", id},
                {"conversation_id", 1},
                {"message_id", id},
                {"category", category},
                {"size", size},
                {"created_at", "2026-03-01T08:00:00Z"}};
}

} // namespace

// Deleting 1,201 files takes three requests: 500, 500 and 201 ids, in order.
TEST(StorageFileSlices, FiveHundredARequest) {
    QList<qint64> ids;
    for (qint64 id = 1; id <= 1201; ++id)
        ids.append(id);
    const QList<QList<qint64>> slices = MyFilesPage::deletionSlices(ids);
    ASSERT_EQ(slices.size(), 3);
    EXPECT_EQ(slices.at(0).size(), 500);
    EXPECT_EQ(slices.at(1).size(), 500);
    EXPECT_EQ(slices.at(2), ids.mid(1000));
    EXPECT_EQ(slices.at(0).first(), 1);
    EXPECT_TRUE(MyFilesPage::deletionSlices({}).isEmpty());
}

// The files come a page of 100 at a time: "load more" shows while the last
// page was full. All of them selected and deleted go to the service, and the
// list reloads empty.
TEST_F(StoragePages, FilesComeByPagesAndAreDeletedInSlices) {
    std::vector<Json> &files = supportDesk(service).files[userId];
    for (qint64 id = 1; id <= 201; ++id)
        files.push_back(storedFile(id, id % 2 ? "photo" : "document", 1000));
    auto *page = open(new MyFilesPage(*state));
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    EXPECT_EQ(page->rows().size(), 100);
    ASSERT_NE(find("files-more"), nullptr);
    while (page->more()) {
        const qsizetype before = page->rows().size();
        tap("files-more");
        ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->rows().size() > before; }));
    }
    EXPECT_EQ(page->rows().size(), 201);
    EXPECT_FALSE(page->more());

    tap("files-all");
    EXPECT_EQ(page->selection().size(), 201);
    tap("files-all");
    EXPECT_TRUE(page->selection().isEmpty()) << "select all with everything selected clears the selection";
    tap("files-all");
    tap("files-delete");
    tap("confirm-ok");
    EXPECT_TRUE(snackShows(tr("delete_files_done", {{QStringLiteral("size"), formatSpace(QLocale(state->locale()), 201000)}})))
        << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->rows().isEmpty(); }));
    QList<std::size_t> slices;
    for (const ServiceRequest &request : service.requestsTo(QStringLiteral("/api/me/storage/delete")))
        slices.append(request.json()["ids"].size());
    EXPECT_EQ(slices, (QList<std::size_t>{201}));
    EXPECT_TRUE(files.empty());
    EXPECT_NE(find<QLabel>("files-empty"), nullptr);
}

// A page of 99 rows is the last one. A change of kind while a page loads
// drops the older answer: only rows of the new kind show.
TEST_F(StoragePages, TheLastPageAndAKindChangedMeanwhile) {
    std::vector<Json> &files = supportDesk(service).files[userId];
    for (qint64 id = 1; id <= 99; ++id)
        files.push_back(storedFile(id, id <= 10 ? "video" : "document", 5000));
    service.delayNext("GET", QStringLiteral("/api/me/storage/files"), std::chrono::milliseconds(600));
    auto *page = open(new MyFilesPage(*state));
    tap("files-kind");
    tap("files-kind-video");
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->rows().isEmpty(); }));
    runEventsFor(std::chrono::milliseconds(800));
    EXPECT_EQ(page->rows().size(), 10);
    for (const StoredFile &file : page->rows())
        EXPECT_EQ(file.category, QStringLiteral("video"));
    EXPECT_EQ(find("files-more"), nullptr);

    tap("files-kind");
    tap("files-kind-");
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->rows().size() == 99; }));
    EXPECT_EQ(find("files-more"), nullptr) << "99 rows are the last page";
}

// The account's space: used and quota, the note of its level, the amounts
// per kind, and the way to automatic cleaning only with a quota.
TEST_F(StoragePages, TheAccountSpaceAndItsLevel) {
    supportDesk(service).storage[userId] =
        Json{{"used_bytes", 960000}, {"quota_bytes", 1000000}, {"by_kind", {{"photo", {{"bytes", 700000}}}}}};
    auto *page = open(new StorageSettingsPage(*state));
    auto *block = page->findChild<MyStorageBlock *>();
    ASSERT_TRUE(waitUntil([&] { return block->summary().has_value(); }));
    EXPECT_EQ(find<QLabel>("space-used")->text(), QStringLiteral("960 Ko / 1 Mo"));
    EXPECT_EQ(find<QLabel>("space-note")->text(), tr("my_space_nearly"));
    EXPECT_NE(find("manage-files"), nullptr);
    EXPECT_TRUE(waitUntil([&] { return find("auto-clean-page") != nullptr; }));
    stack->pop();
    flushEvents();

    supportDesk(service).storage[userId] = Json{{"used_bytes", 10}, {"quota_bytes", -1}};
    page = open(new StorageSettingsPage(*state));
    block = page->findChild<MyStorageBlock *>();
    ASSERT_TRUE(waitUntil([&] { return block->summary().has_value(); }));
    EXPECT_EQ(find<QLabel>("space-note")->text(), tr("my_space_note"));
    EXPECT_EQ(find("auto-clean-page"), nullptr) << "no cleaning without a quota";
}

// Automatic cleaning: adding a kind while it is on asks first; picking the
// age already set sends nothing; when the service switches cleaning off after
// a change of kinds, the page says so.
TEST_F(StoragePages, AutomaticCleaningAsksAndTellsWhenTheServiceTurnsItOff) {
    service.route("PUT", QStringLiteral("/api/me/storage"), [this](const ServiceRequest &request) {
        Json summary = supportDesk(service).storageOf(userId);
        const Json body = request.json();
        for (const auto &[key, value] : body.items())
            summary[key] = value;
        if (summary.value("auto_clean_kinds", Json::array()).empty())
            summary["auto_clean"] = false;
        supportDesk(service).storage[userId] = summary;
        return ServiceResponse::json(200, summary);
    });
    supportDesk(service).storage[userId] =
        Json{{"used_bytes", 900000}, {"quota_bytes", 1000000}, {"auto_clean", true}, {"auto_clean_kinds", {"video"}}};
    const MyStorage summary = runTask(state->myStorage());
    auto *page = open(new AutoCleanPage(*state, summary));

    tap("clean-photo");
    ASSERT_NE(find("confirm-ok"), nullptr) << "adding a kind while cleaning is on asks";
    tap("confirm-ok");
    ASSERT_TRUE(waitUntil([&] { return page->summary().autoCleanKinds.size() == 2 && !page->busy(); }));
    EXPECT_EQ(page->summary().autoCleanKinds, (QStringList{QStringLiteral("video"), QStringLiteral("photo")}));

    const std::size_t puts = requests("PUT", QStringLiteral("/api/me/storage"));
    tap("clean-age");
    tap("clean-age-30");
    flushEvents();
    EXPECT_EQ(requests("PUT", QStringLiteral("/api/me/storage")), puts) << "the age already set sends nothing";

    tap("clean-video");
    ASSERT_TRUE(waitUntil([&] { return page->summary().autoCleanKinds.size() == 1 && !page->busy(); }));
    freshSnacks();
    tap("clean-photo");
    EXPECT_TRUE(snackShows(tr("clean_turned_off"))) << snack().toStdString();
    EXPECT_FALSE(page->summary().autoClean);
    // The page draws its rows anew: the row is looked up again until it shows.
    EXPECT_TRUE(waitUntil([&] {
        const QWidget *row = find("auto-clean-row");
        return row && !row->isEnabled();
    })) << "no kind: the main switch waits for one";
}

// The device's copy: figures against the limit, and a new limit picked from
// the sheet takes effect in the local store and on the page.
TEST_F(StoragePages, TheCacheLimitIsPickedFromTheSheet) {
    ASSERT_NE(state->db(), nullptr);
    auto *page = open(new StorageSettingsPage(*state));
    auto *block = page->findChild<LocalStorageBlock *>();
    // The account's figures set the store's maximum first.
    ASSERT_TRUE(waitUntil([&] { return !block->busy() && page->findChild<MyStorageBlock *>()->summary(); }));
    runEventsFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(block->usage().has_value());
    EXPECT_EQ(find("cache-clear"), nullptr) << "no cached media, nothing to clear";
    EXPECT_EQ(find("cache-refill"), nullptr) << "nothing to fetch";

    tap("cache-size");
    tap("cache-size-104857600");
    ASSERT_TRUE(waitUntil([&] { return block->usage() && block->usage()->limit == 104857600; }));
    EXPECT_EQ(state->db()->limit(), 104857600);
    const QString limit = QStringLiteral("/ ") + formatSize(QLocale(state->locale()), 104857600);
    EXPECT_TRUE(waitUntil([&] {
        const auto *label = find<QLabel>("cache-used");
        return label && label->text().startsWith(limit);
    }));
}

// The data usage follows the counters while shown and resets them to zero
// from today on.
TEST_F(StoragePages, DataUsageFollowsTheCountersAndResets) {
    DataUsage usage(clock);
    usage.add(DataKind::media, {.sent = 2048, .received = 4096});
    auto *page = open(new DataUsagePage(*state, usage));
    const auto total = [&] { return find<QLabel>("data-used-total-amount")->text(); };
    EXPECT_TRUE(total().contains(formatSize(QLocale(state->locale()), 6144))) << total().toStdString();
    usage.add(DataKind::calls, {.received = 1048576});
    ASSERT_TRUE(waitUntil([&] { return total().contains(formatSize(QLocale(state->locale()), 1048576 + 6144)); }))
        << total().toStdString();

    tap("data-used-reset");
    tap("confirm-ok");
    EXPECT_EQ(usage.sent(DataKind::media), 0);
    EXPECT_EQ(usage.received(DataKind::calls), 0);
    EXPECT_EQ(usage.since().date(), clock.now().date());
    ASSERT_TRUE(waitUntil([&] { return total().contains(formatSize(QLocale(state->locale()), 0)); }));
    stack->pop();
    flushEvents();
    EXPECT_FALSE(usage.onChange) << "a closed page leaves the counters' listener empty";
    (void)page;
}

// Without anything stored per conversation the page says so.
TEST_F(StoragePages, StorageByConversationWhenEmpty) {
    ASSERT_TRUE(state->storageByChat().isEmpty());
    open(new StorageByChatPage(*state));
    bool told = false;
    for (const QLabel *label : window->findChildren<QLabel *>())
        told = told || (label->isVisible() && label->text() == tr("storage_by_chat_empty"));
    EXPECT_TRUE(told);
}
