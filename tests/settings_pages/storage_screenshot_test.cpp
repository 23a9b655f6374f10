/*
 * Opens each of five storage settings pages in four languages, two brightnesses and two widths,
 * which makes 5 x 4 x 2 x 2 = 80 pictures. The service is first given a plan, storage figures and
 * six files, so that the pages have something to load. A table of shots then tells how to build
 * each page and, for those that load after opening, how to know that they are done. Language,
 * theme and window size are set in the outer loops, so each page is built when they already hold.
 * A page is popped before the next one opens.
 */
#include "settings_pages_fixture.h"

#include "layout_check.h"
#include "report_routes.h"
#include "screens/settings/storage/auto_clean_page.h"
#include "screens/settings/storage/data_usage_page.h"
#include "screens/settings/storage/local_storage_block.h"
#include "screens/settings/storage/my_files_page.h"
#include "screens/settings/storage/my_storage_block.h"
#include "screens/settings/storage/storage_by_chat_page.h"
#include "screens/settings/storage/storage_settings_page.h"
#include "state/data_usage.h"
#include "toolkit/theme.h"

#include <QDir>

#include <functional>

namespace {

using StorageScreenshots = SettingsPagesTest;

// One row of the table of pages; the name becomes part of the picture's file name.
struct StorageShot {
    const char *name;
    // Called once per combination, since a page is popped after its picture and is not used again.
    std::function<QWidget *()> make;
    // Whether the page has loaded what it shows after its first frame.
    std::function<bool(QWidget *)> ready;
};

} // namespace

// Every storage page with something to show on each, in the four languages,
// light and dark, narrow and wide; saved under "screenshots/" for a look, and
// the layout check passes on each.
TEST_F(StorageScreenshots, EveryLanguageBrightnessAndWidth) {
    // A reference into the service's own record, so the state knows of the new plan only after
    // refreshMe().
    Json &me = service.user(userId);
    me["plan"] = "vip";
    runTask(state->refreshMe());
    // Set before myStorage() is called below, which brings these figures into the summary. The
    // kinds add up to the total: 600 + 200 + 70 million bytes are the 870 million used, 87 % of
    // the quota.
    supportDesk(service).storage[userId] =
        Json{{"used_bytes", 870000000},
             {"quota_bytes", 1000000000},
             {"later_bytes", 500000000},
             {"space_until", "2026-06-30T00:00:00Z"},
             {"cleanable_bytes", 120000000},
             {"by_kind", {{"video", {{"bytes", 600000000}}}, {"photo", {{"bytes", 200000000}}},
                          {"document", {{"bytes", 70000000}}}}},
             {"cleanable_by_kind", {{"video", 120000000}}},
             {"auto_clean", true},
             {"auto_clean_kinds", {"video"}},
             {"last_clean", {{"at", "2026-03-01T03:00:00Z"}, {"files", 12}, {"bytes", 340000000}}}};
    std::vector<Json> &files = supportDesk(service).files[userId];
    const char *categories[] = {"video", "photo", "audio", "document"};
    // The remainder picks the category: ids 1 to 6 give photo, audio, document, video, photo,
    // audio, so each of the four occurs at least once. Sizes run from 1.5 to 9 million bytes.
    for (qint64 id = 1; id <= 6; ++id)
        files.push_back(Json{{"id", id},
                             {"conversation_id", 1},
                             {"message_id", id},
                             {"category", categories[id % 4]},
                             {"size", 1500000 * id},
                             {"created_at", "2026-03-01T08:00:00Z"}});
    const MyStorage summary = runTask(state->myStorage());
    DataUsage usage(clock);
    usage.add(DataKind::messages, {.sent = 120000, .received = 380000});
    usage.add(DataKind::media, {.sent = 52000000, .received = 210000000});
    usage.add(DataKind::calls, {.sent = 9000000, .received = 9500000});

    // The factories capture state, summary and usage by reference, so those locals must be
    // declared before the table and live as long as it is used.
    const StorageShot shots[] = {
        {"storage", [&] { return new StorageSettingsPage(*state); },
         [](QWidget *page) {
             // Two blocks load independently here; waiting for one alone could catch the other
             // half filled.
             return page->findChild<MyStorageBlock *>()->summary().has_value() &&
                    !page->findChild<LocalStorageBlock *>()->busy();
         }},
        {"files", [&] { return new MyFilesPage(*state); },
         [](QWidget *page) { return !static_cast<MyFilesPage *>(page)->loading(); }},
        {"auto_clean", [&] { return new AutoCleanPage(*state, summary); }, {}},
        {"data_used", [&] { return new DataUsagePage(*state, usage); }, {}},
        {"storage_by_chat", [&] { return new StorageByChatPage(*state); }, {}},
    };
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const char *language : {"en", "de", "fr", "it"}) {
        runTask(state->setLocale(QString::fromLatin1(language)));
        for (const bool dark : {false, true}) {
            toolkit::Theme::setCurrent(toolkit::Theme(
                toolkit::ColorScheme::fromSeed(0xFF3B6FD4, dark, toolkit::SchemeVariant::TonalSpot), false));
            for (const int width : {360, 1000}) {
                window->resize(width, 1500);
                stack->setGeometry(window->rect());
                for (const StorageShot &shot : shots) {
                    QWidget *page = open(shot.make());
                    // An empty function tests as false. Calling it anyway would throw
                    // std::bad_function_call, so pages without a check skip the wait.
                    if (shot.ready) {
                        ASSERT_TRUE(waitUntil([&] { return shot.ready(page); })) << shot.name;
                    }
                    flushEvents();
                    // For instance "screenshots/storage_files_de_dark_360.png". The width needs
                    // its own arg() call, because the form with several arguments takes strings
                    // only; it then fills %4, the lowest place left.
                    const QString file = QStringLiteral("screenshots/storage_%1_%2_%3_%4.png")
                                             .arg(QString::fromLatin1(shot.name), QString::fromLatin1(language),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(width);
                    EXPECT_TRUE(cleanLayout(stack, file)) << file.toStdString();
                    stack->pop();
                    flushEvents();
                }
            }
        }
    }
    // The current theme is shared by the whole process, so the default is put back for the tests
    // that run after this one.
    toolkit::Theme::setCurrent(toolkit::Theme());
}
