/*
 * Renders settings pages offscreen into PNG files and checks the layout of each one. The fixture
 * supplies the state, window and page stack. A table of factories lets the first test build every
 * page afresh for each mix of language, brightness and width, while the second varies only accent
 * and brightness on one page. Locale, theme and size are set before a page is opened, so it is
 * built under them, and it is popped again before the next one.
 */
#include "settings_pages_fixture.h"

#include "layout_check.h"
#include "screens/root/build_theme.h"
#include "screens/settings/appearance/appearance_settings_page.h"
#include "screens/settings/chats/chats_settings_page.h"
#include "screens/settings/chats/quick_reactions_page.h"
#include "screens/settings/chats/swipe_settings_page.h"
#include "screens/settings/chats/text_size_page.h"
#include "screens/settings/chats/wallpaper_page.h"
#include "screens/settings/notifications/notification_settings_page.h"
#include "screens/settings/notifications/quiet_hours_page.h"
#include "screens/settings/permissions/permissions_page.h"
#include "state/device_settings.h"

#include <QDir>

#include <functional>

namespace {

using LookPagesScreenshots = SettingsPagesTest;

// Pairs the page's part of the file name with a factory rather than a finished widget, because one
// entry is built 16 times: 4 languages, 2 brightnesses, 2 widths.
struct LookShot {
    const char *name;
    std::function<QWidget *(AppState &)> make;
};

// Works for pages whose constructor needs only the state; the permissions page takes a source as
// well and so has its own lambda in the table.
template <typename Page>
std::function<QWidget *(AppState &)> made() {
    return [](AppState &state) -> QWidget * { return new Page(state); };
}

// Permissions as another platform would report them: one granted, one
// required and missing, one recommended and missing.
PermissionSource somePermissions() {
    return {[]() -> QCoro::Task<std::vector<AppPermission>> {
                // The first flag means required and the second granted, so {true, false} is the
                // required permission that is missing.
                std::vector<AppPermission> answer{{QStringLiteral("notifications"), true, true},
                                                  {QStringLiteral("microphone"), true, false},
                                                  {QStringLiteral("camera"), false, false}};
                co_return answer;
            },
            [](QString) -> QCoro::Task<> { co_return; }};
}

} // namespace

// Every page of the notification, chats, chat look, appearance and
// permissions settings in the four languages, light and dark, narrow and
// wide; saved under "screenshots/" for a look, and the layout check passes on each.
TEST_F(LookPagesScreenshots, EveryLanguageBrightnessAndWidth) {
    // With quiet hours off the time rows are disabled; turning them on shows those rows in their
    // usable form.
    state->device().setQuietHours(true);
    state->device().setWallpaper(QStringLiteral("color:forest"));
    const LookShot shots[] = {
        {"notifications", made<NotificationSettingsPage>()},
        {"quiet_hours", made<QuietHoursPage>()},
        {"chats", made<ChatsSettingsPage>()},
        {"swipe", made<SwipeSettingsPage>()},
        {"text_size", made<TextSizePage>()},
        {"wallpaper", made<WallpaperPage>()},
        {"quick_reactions", made<QuickReactionsPage>()},
        {"appearance", made<AppearanceSettingsPage>()},
        {"permissions", [](AppState &state) -> QWidget * { return new PermissionsPage(state, somePermissions()); }},
    };
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const char *language : {"en", "de", "fr", "it"}) {
        runTask(state->setLocale(QString::fromLatin1(language)));
        // As the root view does: the window's widgets speak the interface language.
        window->setLocale(QLocale(QString::fromLatin1(language)));
        for (const bool dark : {false, true}) {
            // The accent is fixed to blue here, whatever the state holds; the last argument leaves
            // reduced motion off.
            toolkit::Theme::setCurrent(buildTheme(dark, AccentColor::blue, false));
            for (const int width : {360, 1000}) {
                window->resize(width, 1500);
                stack->setGeometry(window->rect());
                for (const LookShot &shot : shots) {
                    open(shot.make(*state));
                    flushEvents();
                    // The three-string arg() fills %1 to %3 in one pass and the second call fills
                    // %4, giving for example "settings_swipe_de_dark_360.png". All four loop
                    // values are in the name, so no picture overwrites another.
                    const QString file = QStringLiteral("screenshots/settings_%1_%2_%3_%4.png")
                                             .arg(QString::fromLatin1(shot.name), QString::fromLatin1(language),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(width);
                    // An expectation, not an assertion, so one bad layout does not stop the
                    // remaining pictures.
                    EXPECT_TRUE(cleanLayout(stack, file)) << file.toStdString();
                    stack->pop();
                    flushEvents();
                }
            }
        }
    }
    // The current theme is static and outlives the fixture, so the default is put back for the
    // tests that follow.
    toolkit::Theme::setCurrent(toolkit::Theme());
}

// The appearance page in each accent, light and dark: the marked swatch and
// the theme built from it.
TEST_F(LookPagesScreenshots, EveryAccent) {
    QDir().mkpath(QStringLiteral("screenshots"));
    runTask(state->setLocale(QStringLiteral("en")));
    window->setLocale(QLocale(QStringLiteral("en")));
    window->resize(600, 1200);
    stack->setGeometry(window->rect());
    for (const AccentColor accent : {AccentColor::blue, AccentColor::red, AccentColor::fuchsia, AccentColor::salmon,
                                     AccentColor::green, AccentColor::pine}) {
        // The state decides which swatch is marked, while the theme is built separately below;
        // both get the same accent so that they agree in the picture.
        state->setAccent(accent);
        for (const bool dark : {false, true}) {
            toolkit::Theme::setCurrent(buildTheme(dark, accent, false));
            open(new AppearanceSettingsPage(*state));
            const QString file = QStringLiteral("screenshots/settings_accent_%1_%2.png")
                                     .arg(accentName(accent), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(cleanLayout(stack, file)) << file.toStdString();
            auto *swatch = find<QAbstractButton>(QStringLiteral("accent-") + accentName(accent));
            // Stops the test here, since the next line dereferences the swatch.
            ASSERT_NE(swatch, nullptr);
            EXPECT_TRUE(swatch->isChecked());
            // The swatch belongs to the open page, so it is examined before the page is popped.
            stack->pop();
            flushEvents();
        }
    }
    toolkit::Theme::setCurrent(toolkit::Theme());
}
