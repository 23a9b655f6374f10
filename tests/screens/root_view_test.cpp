#include "app_update_routes.h"
#include "fake_clock.h"
#include "l10n/languages.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "run_task.h"
#include "screens/auth/login_screen.h"
#include "screens/root/root_view.h"
#include "state/app_core.h"
#include "storage/preferences.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "widgets/kit_state.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A signed-out start of the application against the loopback service.
class SignedOutRootView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
        AppState::Options options;
        options.localFolder = root.filePath(QStringLiteral("local"));
        options.systemLocales = QStringList{QStringLiteral("en-GB")};
        core = std::make_unique<AppCore>(Preferences::openFile(root.filePath(QStringLiteral("prefs.ini"))), noToken,
                                         service.baseUrl(), clock, options);
    }
    void TearDown() override { runTask(core->state().dispose()); }

    QTemporaryDir root;
    LoopbackService service;
    MemorySecureStorage noToken;
    FakeClock clock;
    std::unique_ptr<AppCore> core;
};

} // namespace

// The real start-up against the loopback service, signed out: a progress
// indicator until the state is ready, then the log-in page, whatever was asked.
TEST_F(SignedOutRootView, TheStartEndsOnTheLogInPage) {
    {
        RootView view(core->state());
        view.resize(800, 600);
        view.show();
        EXPECT_NE(KitState::current(), nullptr);
        auto *progress = view.findChild<QProgressBar *>();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());

        view.router().go(QStringLiteral("/c/4"));
        core->start();
        ASSERT_TRUE(waitUntil([&] { return core->state().ready(); }));
        EXPECT_EQ(view.router().currentPath(), u"/login");
        EXPECT_FALSE(progress->isVisible());
        auto *login = view.findChild<LoginScreen *>();
        ASSERT_NE(login, nullptr);
        EXPECT_TRUE(login->isVisible());

        // Signed out, a toast's route does nothing.
        view.openRoute(QStringLiteral("/c/4"));
        EXPECT_EQ(view.router().currentPath(), u"/login");
    }
    EXPECT_EQ(KitState::current(), nullptr);
}

// A newer build on the service: the start asks once whether to install it,
// and the log-in screen keeps offering it at its foot.
TEST_F(SignedOutRootView, ANewerBuildIsOfferedOnceThenAtTheFootOfTheLogInScreen) {
    appUpdateOffer(service).document =
        Json{{"build", 100000}, {"version", "9.1.0"}, {"url", "/downloads/quorin.deb"}};
    RootView view(core->state());
    new toolkit::OverlayHost(&view);
    view.resize(800, 600);
    view.show();
    core->start();
    const auto button = [&view](const char *key) {
        auto *found = view.findChild<QAbstractButton *>(QString::fromLatin1(key));
        return found && found->isVisible() ? found : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return button("update-later") != nullptr; }));
    QTest::mouseClick(button("update-later"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return button("update-later") == nullptr; }));

    // Other changes do not ask again.
    core->state().setThemeMode(ThemeMode::dark);
    QTest::qWait(50);
    EXPECT_EQ(button("update-later"), nullptr);
    QAbstractButton *update = button("app-update");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->text(), "Update to 9.1.0");
}

// The desktop speaks German, the interface English. The window, made before
// the interface's language was known, speaks it once the root view is put
// into it, and so does what its overlay host shows above the pages; a change
// of the interface language reaches them too.
TEST_F(SignedOutRootView, WhatTheWindowShowsAboveThePagesSpeaksTheInterfaceLanguage) {
    struct DesktopLanguage {
        const QLocale before;
        DesktopLanguage() { QLocale::setDefault(QLocale(QStringLiteral("de_DE"))); }
        ~DesktopLanguage() { QLocale::setDefault(before); }
    } desktop;
    {
        QWidget window;
        window.resize(800, 600);
        auto *view = new RootView(core->state());
        view->setParent(&window);
        auto *host = new toolkit::OverlayHost(&window);
        window.show();
        core->start();
        ASSERT_TRUE(waitUntil([&] { return core->state().ready(); }));
        auto *page = new QLabel;
        auto shown = host->show(page, {toolkit::OverlayHost::Kind::page, {}, nullptr});
        QCoreApplication::processEvents();
        for (const QString language : {QStringLiteral("en"), QStringLiteral("fr")}) {
            if (core->state().locale() != language)
                runTask(core->state().setLocale(language));
            QCoreApplication::processEvents();
            EXPECT_EQ(l10n::languageOf(view->locale()), language);
            EXPECT_EQ(l10n::languageOf(host->locale()), language);
            EXPECT_EQ(l10n::languageOf(page->locale()), language) << "a page of the overlay host";
        }
        host->dismissTop();
        EXPECT_FALSE(runTask(std::move(shown)).has_value());
    }
}
