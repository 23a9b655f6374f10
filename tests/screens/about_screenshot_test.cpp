/*
 * Drives a signed-in chat client through the settings screen to its about and contact QR pages.
 * One test photographs both in each mix of language, theme and window width; the other renews the
 * contact link and watches the code on screen and the requests the service got. Both go the same
 * way: open a window, route to the settings, wait for that screen, open an entry and wait for what
 * shows that it is ready.
 */
#include "chat_window.h"
#include "flush_events.h"
#include "layout_check.h"

#include "screens/settings/settings_screen.h"
#include "widgets/qr_code.h"

#include <QAbstractButton>
#include <QDir>

// The about page and the contact QR page in the four languages, light and
// dark, narrow and wide, saved under "screenshots/about/" for review; the
// layout check passes on each.
TEST_F(ChatClients, AboutAndQrScreenshots) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    // The name is changed at the service, so the client sees it only after refreshMe.
    service.user(alice.userId)["display_name"] = "Alicia Martín-Lefebvre";
    runTask(alice.state->refreshMe());
    QDir().mkpath(QStringLiteral("screenshots/about"));

    const auto shoot = [&](const QString &entry, const QString &language, bool dark, bool wide,
                           const std::function<bool()> &ready) {
        alice.openWindow(wide ? QSize(1200, 800) : QSize(420, 800));
        alice.root->router().go(QStringLiteral("/settings"));
        // A failed ASSERT leaves this lambda only, so the loops go on with the next picture.
        ASSERT_TRUE(waitUntil([&] { return alice.find<SettingsScreen>(QStringLiteral("settings-screen")) != nullptr; }));
        alice.find<SettingsScreen>(QStringLiteral("settings-screen"))->openEntry(entry);
        ASSERT_TRUE(waitUntil(ready)) << entry.toStdString();
        flushEvents();
        const QString file = QStringLiteral("screenshots/about/%1_%2_%3_%4.png")
                                 .arg(entry, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
        EXPECT_TRUE(cleanLayout(alice.window.get(), file));
    };
    // The page alone is not enough: the check button stands there once the update check has ended
    // without a newer build to offer, so no picture shows a check under way.
    const auto aboutReady = [&] {
        return alice.find<QWidget>(QStringLiteral("about-page")) != nullptr &&
               alice.find<QWidget>(QStringLiteral("update-check")) != nullptr;
    };
    const auto qrReady = [&] { return alice.find<QrCodeView>(QStringLiteral("qr-code")) != nullptr; };
    // 4 languages, 2 themes, 2 widths and 2 pages make 32 pictures, named like
    // about_de_dark_wide.png.
    for (const QString &language :
         {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                shoot(QStringLiteral("about"), language, dark, wide, aboutReady);
                shoot(QStringLiteral("qr_code"), language, dark, wide, qrReady);
            }
        }
    }
}

// Renewing asks first, then makes one new link whose code replaces the old
// one on screen.
TEST_F(ChatClients, ContactQrRenewReplacesTheCode) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    alice.openWindow(QSize(420, 800));
    alice.root->router().go(QStringLiteral("/settings"));
    ASSERT_TRUE(waitUntil([&] { return alice.find<SettingsScreen>(QStringLiteral("settings-screen")) != nullptr; }));
    alice.find<SettingsScreen>(QStringLiteral("settings-screen"))->openEntry(QStringLiteral("qr_code"));
    ASSERT_TRUE(waitUntil([&] { return alice.find<QrCodeView>(QStringLiteral("qr-code")) != nullptr; }));
    const QImage before = alice.find<QrCodeView>(QStringLiteral("qr-code"))->modules();
    const auto posts = [&] {
        std::size_t count = 0;
        for (const ServiceRequest &request : service.requestsTo(QStringLiteral("/api/me/contact-link")))
            count += request.method == "POST";
        return count;
    };
    // Counted beforehand, because showing the first code may have made a link already.
    const std::size_t postsBefore = posts();

    alice.find<QAbstractButton>(QStringLiteral("qr-reset"))->click();
    ASSERT_TRUE(waitUntil([&] { return alice.find<QAbstractButton>(QStringLiteral("confirm-ok")) != nullptr; }));
    alice.find<QAbstractButton>(QStringLiteral("confirm-ok"))->click();
    ASSERT_TRUE(waitUntil([&] {
        // Looked up on each try, since the view may be missing or another one while the code is
        // replaced.
        const QrCodeView *code = alice.find<QrCodeView>(QStringLiteral("qr-code"));
        return code && code->modules() != before;
    }));
    EXPECT_EQ(posts(), postsBefore + 1);
}
