/*
 * Signs in one client and walks it through 4 languages, 2 themes, 2 widths and 3 views, 48
 * pictures in all. The outer loops set the language and theme on the shared client state, and each
 * shot inside relies on them. A shot opens the window at its size, goes to the settings, lets its
 * own callback bring up the view, then hands the window and file name to the layout check.
 */
#include "chat_window.h"
#include "flush_events.h"
#include "layout_check.h"

#include "screens/settings/settings_screen.h"
#include "widgets/settings_row.h"

#include <QDir>
#include <QLineEdit>

// The settings section in the four languages, light and dark, narrow and
// wide: the home, a search and the security check, saved under
// "screenshots/settings/" for review; the layout check passes on each.
TEST_F(ChatClients, SettingsScreenshots) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    // These changes are made on the service's side, so the client shows them only once refreshMe
    // has run.
    Json &user = service.user(alice.userId);
    user["display_name"] = "Alicia Martín-Lefebvre";
    user["status"] = "En mer jusqu'à lundi";
    user["plan"] = "vip";
    runTask(alice.state->refreshMe());
    QDir().mkpath(QStringLiteral("screenshots/settings"));

    const auto shoot = [&](const QString &name, const QString &language, bool dark, bool wide,
                           const std::function<void(SettingsScreen &)> &arrange) {
        alice.openWindow(wide ? QSize(1200, 800) : QSize(420, 800));
        alice.root->router().go(QStringLiteral("/settings"));
        // A failed ASSERT inside the lambda leaves this one shot only; the loops go on with the
        // next. It also keeps the next line from dereferencing a null screen.
        ASSERT_TRUE(waitUntil([&] { return alice.find<SettingsScreen>(QStringLiteral("settings-screen")) != nullptr; }));
        arrange(*alice.find<SettingsScreen>(QStringLiteral("settings-screen")));
        flushEvents();
        const QString file = QStringLiteral("screenshots/settings/%1_%2_%3_%4.png")
                                 .arg(name, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
        EXPECT_TRUE(cleanLayout(alice.window.get(), file));
    };
    for (const QString &language :
         {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                shoot(QStringLiteral("home"), language, dark, wide, [](SettingsScreen &) {});
                shoot(QStringLiteral("search"), language, dark, wide, [&](SettingsScreen &screen) {
                    // The search has to be open first, because the field is then looked up and
                    // used without a null check.
                    screen.openSearch();
                    alice.find<QLineEdit>(QStringLiteral("settings-search"))->setText(QStringLiteral("no"));
                });
                shoot(QStringLiteral("security_check"), language, dark, wide,
                      [](SettingsScreen &screen) { screen.openEntry(QStringLiteral("security_check")); });
            }
        }
    }
}
