/*
 * Renders settings pages in each combination of language, brightness and width and checks the
 * layout of each picture. The test first fills the service's account and refreshes the client's
 * state from it, then walks nested loops: the locale, the theme and the window size are set before
 * a page is built, so each page is constructed under the settings it is pictured with. A table of
 * shots supplies the name, a factory and, where content arrives later, a readiness check. Pages go
 * on the fixture's stack one at a time and are popped before the next.
 */
#include "settings_pages_fixture.h"

#include "layout_check.h"
#include "screens/settings/account/account_settings_page.h"
#include "screens/settings/account/delete_account_page.h"
#include "screens/settings/account/export_page.h"
#include "screens/settings/devices/devices_page.h"
#include "screens/settings/privacy/blocked_users_page.h"
#include "screens/settings/privacy/presence_page.h"
#include "screens/settings/privacy/privacy_settings_page.h"
#include "screens/settings/privacy/secret_code_page.h"
#include "screens/settings/profile/profile_settings_page.h"
#include "screens/settings/security/app_lock_page.h"
#include "screens/settings/security/password_page.h"
#include "screens/settings/security/security_settings_page.h"
#include "toolkit/theme.h"

#include <QDir>

#include <functional>

namespace {

using SettingsPagesScreenshots = SettingsPagesTest;

struct Shot {
    const char *name;
    // Builds a new page for each picture, since a popped page is not used again.
    std::function<QWidget *(AppState &)> make;
    // Whether the page loads its content after the first frame.
    std::function<bool(QWidget *)> ready;
};

// Turns a page type into a factory, so that pages of different types fit in one table.
template <typename Page>
std::function<QWidget *(AppState &)> make() {
    return [](AppState &state) -> QWidget * { return new Page(state); };
}

} // namespace

// Every page of the account, privacy, security, devices and profile
// settings, with an account that has something to show on each, in the four
// languages, light and dark, narrow and wide; saved under "screenshots/" for
// a look, and the layout check passes on each.
TEST_F(SettingsPagesScreenshots, EveryLanguageBrightnessAndWidth) {
    // A second session beside the "Linux" one from SetUp, so the devices page has more than one to
    // list.
    service.accounts().signIn(userId, Json{{"device_name", "Pixel 8"}, {"platform", "android"}});
    // A reference into the service's own record: the edits below reach the client only through
    // refreshMe().
    Json &me = service.user(userId);
    me["plan"] = "vip";
    me["staff"] = "member";
    me["status"] = "Out hiking until Sunday";
    me["terms_required"] = 1;
    me["terms_at"] = "2026-02-03T10:00:00Z";
    runTask(state->refreshMe());
    runTask(state->setPrivacy(Json{{"photo", "nobody"}, {"login_alert", true}}));
    const qint64 bob = service.createUser(QStringLiteral("bob"));
    runTask(state->blockUser(bob));

    // Twelve pages in 4 languages, 2 brightnesses and 2 widths give 192 pictures. An empty third
    // field means there is nothing to wait for; the casts hold because each check stands beside
    // the factory of the same type.
    const Shot shots[] = {
        {"account", make<AccountSettingsPage>(), {}},
        {"export", make<ExportPage>(), {}},
        {"delete_account", make<DeleteAccountPage>(), {}},
        {"privacy", make<PrivacySettingsPage>(), {}},
        {"presence", make<PresencePage>(), {}},
        {"blocked", make<BlockedUsersPage>(),
         [](QWidget *page) { return static_cast<BlockedUsersPage *>(page)->loaded(); }},
        {"secret_code", make<SecretCodePage>(), {}},
        {"security", make<SecuritySettingsPage>(), {}},
        {"password", make<PasswordPage>(), {}},
        {"app_lock", make<AppLockPage>(), {}},
        {"devices", make<DevicesPage>(),
         [](QWidget *page) { return static_cast<DevicesPage *>(page)->sessions().has_value(); }},
        {"profile", make<ProfileSettingsPage>(), {}},
    };
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const char *language : {"en", "de", "fr", "it"}) {
        runTask(state->setLocale(QString::fromLatin1(language)));
        for (const bool dark : {false, true}) {
            toolkit::Theme::setCurrent(toolkit::Theme(
                toolkit::ColorScheme::fromSeed(0xFF3B6FD4, dark, toolkit::SchemeVariant::TonalSpot), false));
            for (const int width : {360, 1000}) {
                // The stack is in no layout, so it has to be given the window's new size by hand.
                window->resize(width, 1500);
                stack->setGeometry(window->rect());
                for (const Shot &shot : shots) {
                    QWidget *page = open(shot.make(*state));
                    if (shot.ready) {
                        // Without this wait the picture could show the page before its list has
                        // loaded.
                        ASSERT_TRUE(waitUntil([&] { return shot.ready(page); })) << shot.name;
                    }
                    flushEvents();
                    // The three-string arg() fills %1 to %3 and the next one %4, for example
                    // "screenshots/settings_account_en_light_360.png".
                    const QString file = QStringLiteral("screenshots/settings_%1_%2_%3_%4.png")
                                             .arg(QString::fromLatin1(shot.name), QString::fromLatin1(language),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(width);
                    // EXPECT rather than ASSERT, so one bad layout does not stop the remaining
                    // pictures.
                    EXPECT_TRUE(cleanLayout(stack, file)) << file.toStdString();
                    stack->pop();
                    flushEvents();
                }
            }
        }
    }
    // The current theme is global to the process, so the default is put back for the tests that
    // follow.
    toolkit::Theme::setCurrent(toolkit::Theme());
}
