// The root view's app-lock gate and the locked chats' idle watch over the
// real application state, signed in against the loopback service, driven
// through the widgets by their control keys.
#include "fake_clock.h"
#include "lock_routes.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "realtime_hub.h"
#include "run_task.h"

#include "crypto/chat_lock_code.h"
#include "platform/desktop_service.h"
#include "platform/push_services.h"
#include "screens/lock/code_dialog.h"
#include "screens/root/root_view.h"
#include "state/app_core.h"
#include "storage/preferences.h"
#include "toolkit/router.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RootLocks : public ::testing::Test {
protected:
    RootLocks() {
        EXPECT_TRUE(service.listen());
        userId = service.createUser(QStringLiteral("alice"));
        service.user(userId)["email"] = "alice@example.org";
        secrets.set(QStringLiteral("token"), service.createToken(userId));
        prefs = Preferences::openFile(root.filePath(QStringLiteral("prefs.ini")));
    }

    ~RootLocks() override {
        view.reset();
        if (core)
            runTask(core->state().dispose());
    }

    // Starts signed in, with the app lock as given, and shows the root view.
    void start(bool appLock) {
        prefs->setBool(QStringLiteral("app_lock"), appLock);
        AppState::Options options;
        options.localFolder = root.filePath(QStringLiteral("local"));
        options.systemLocales = QStringList{QStringLiteral("en-GB")};
        core = std::make_unique<AppCore>(std::move(prefs), secrets, service.baseUrl(), clock, options);
        view = std::make_unique<RootView>(core->state());
        view->resize(800, 600);
        view->show();
        core->start();
        ASSERT_TRUE(waitUntil([&] { return state().ready() && state().loggedIn() && state().realtimeConnected(); }));
    }

    AppState &state() { return core->state(); }

    // The service's lock list changes, as a realtime event tells it.
    void setLocks(const QList<qint64> &ids, const QString &verifier) {
        Json list = Json::array();
        AccountLocks::Locks &stored = accountLocks(service).locks[userId];
        stored = {};
        for (const qint64 id : ids) {
            list.push_back(id);
            stored.conversationIds.insert(id);
        }
        stored.verifier = verifier;
        service.realtime().push(userId, QStringLiteral("locks"),
                                Json{{"conversation_ids", list}, {"verifier", verifier.toStdString()}});
        // A sync under way when the event came still applies its older lists, then syncs again: wait for the
        // state that the last sync leaves.
        ASSERT_TRUE(waitUntil([&] { return !state().syncing() && state().hasLockCode() == !verifier.isEmpty(); }));
    }

    QWidget *gate() const { return view->findChild<QWidget *>(QStringLiteral("appLockGate")); }

    CodeDialog *dialog() const {
        QCoreApplication::processEvents();
        const auto dialogs = view->findChildren<CodeDialog *>();
        for (CodeDialog *dialog : dialogs)
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // Types into the open dialog and submits; a refusal shows after a second.
    void enter(const QString &secret) {
        CodeDialog *open = dialog();
        ASSERT_NE(open, nullptr);
        auto *field = open->findChild<QLineEdit *>(QStringLiteral("secretField"));
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, secret);
        QTest::keyClick(field, Qt::Key_Return);
    }

    QString errorLine() const {
        CodeDialog *open = dialog();
        auto *error = open ? open->findChild<QLabel *>(QStringLiteral("errorLine")) : nullptr;
        return error ? error->text() : QString();
    }

    QTemporaryDir root;
    LoopbackService service;
    MemorySecureStorage secrets;
    FakeClock clock;
    std::unique_ptr<Preferences> prefs;
    qint64 userId = 0;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<RootView> view;
};

TEST_F(RootLocks, WithoutAKnownCodeTheGateAsksForThePasswordAndStaysClosed) {
    int signIns = 0;
    service.route(
        "POST", QStringLiteral("/api/auth/login"),
        [&](const ServiceRequest &request) {
            ++signIns;
            if (request.json().value("password", "") != "correct horse")
                return ServiceResponse::error(401, QStringLiteral("invalid_credentials"));
            return ServiceResponse::json(
                200, Json{{"token", service.createToken(userId).toStdString()}, {"user", service.user(userId)}});
        },
        LoopbackService::Access::open);
    service.route("POST", QStringLiteral("/api/auth/logout"),
                  [](const ServiceRequest &) { return ServiceResponse::json(200, Json::object()); });

    start(true);
    ASSERT_NE(gate(), nullptr);
    EXPECT_TRUE(gate()->isVisible());
    EXPECT_EQ(gate()->geometry(), gate()->parentWidget()->rect()) << "the gate covers the application";
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; })) << "the gate asks by itself";

    // No code is known: only the password opens, a wrong one is refused.
    enter(QStringLiteral("wrong"));
    // The refusal shows a second after the service's answer.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(100));
        return errorLine() == u"Incorrect password";
    }));
    EXPECT_EQ(signIns, 1);
    EXPECT_TRUE(state().appLocked());

    // Closing the dialog leaves the application locked.
    dialog()->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(state().appLocked());
    EXPECT_TRUE(gate()->isVisible());

    gate()->findChild<QAbstractButton *>(QStringLiteral("unlockButton"))->click();
    enter(QStringLiteral("correct horse"));
    ASSERT_TRUE(waitUntil([&] { return !state().appLocked(); }));
    ASSERT_TRUE(waitUntil([&] { return gate() == nullptr; }));
}

TEST_F(RootLocks, TheGateOpensWithTheRightCodeAndComesBackAfterHiding) {
    start(true);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    dialog()->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
    setLocks({}, ChatLockCode::verifier(QStringLiteral("2468")));

    gate()->findChild<QAbstractButton *>(QStringLiteral("unlockButton"))->click();
    enter(QStringLiteral("1357"));
    ASSERT_TRUE(waitUntil([&] { return core->prefs().getInt(QStringLiteral("lock_code_failures")).has_value(); }));
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return errorLine() == u"Incorrect code"; }));
    EXPECT_TRUE(state().appLocked());

    enter(QStringLiteral("2468"));
    ASSERT_TRUE(waitUntil([&] { return gate() == nullptr; }));
    EXPECT_FALSE(state().appLocked());

    // Hiding the window, then coming back: locked again (no delay is set).
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_NE(gate(), nullptr);
    EXPECT_TRUE(gate()->isVisible());
}

TEST_F(RootLocks, TheLockedChatsCloseWhenIdleWhenLeftAndWhenHidden) {
    start(false);
    EXPECT_EQ(gate(), nullptr);
    setLocks({4}, ChatLockCode::verifier(QStringLiteral("2468")));

    // Idle while reading a locked conversation: back home, and closed.
    state().openLocks();
    view->router().go(QStringLiteral("/c/4"));
    clock.advance(std::chrono::seconds(119));
    QTest::keyClick(view.get(), Qt::Key_A);
    clock.advance(std::chrono::seconds(119));
    EXPECT_TRUE(state().locksOpen()) << "a key press restarts the count";
    clock.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->router().currentPath(), u"/");
    EXPECT_FALSE(state().locksOpen());

    // Leaving the locked area closes them.
    state().openLocks();
    view->router().go(QStringLiteral("/c/4"));
    view->router().go(QStringLiteral("/settings"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(state().locksOpen());

    // Idle elsewhere: closed where the user is.
    state().openLocks();
    clock.advance(std::chrono::seconds(120));
    EXPECT_FALSE(state().locksOpen());
    EXPECT_EQ(view->router().currentPath(), u"/settings");

    // Activity from outside the window's events (typing) counts too.
    state().openLocks();
    clock.advance(std::chrono::seconds(100));
    ASSERT_TRUE(state().onActivity);
    state().onActivity();
    clock.advance(std::chrono::seconds(100));
    EXPECT_TRUE(state().locksOpen());

    // Hiding the window closes them at once.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_FALSE(state().locksOpen());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(state().appLocked()) << "the app lock is off";
}

TEST_F(RootLocks, AnAccountThatMustSetACodeStaysOnTheSetUp) {
    start(false);
    view->router().go(QStringLiteral("/settings"));
    runTask(state()._requireSecretCode());
    EXPECT_EQ(view->router().currentPath(), u"/setup-encryption");
    view->router().go(QStringLiteral("/"));
    EXPECT_EQ(view->router().currentPath(), u"/setup-encryption");
    setLocks({}, ChatLockCode::verifier(QStringLiteral("2468")));
    view->router().go(QStringLiteral("/settings"));
    EXPECT_EQ(view->router().currentPath(), u"/settings");
}

// Toasts and the share service reach the router through the hooks the root
// view installs, and only for a signed-in user; the hooks go with the view.
TEST_F(RootLocks, PlatformRequestsOpenRoutesWhileSignedIn) {
    start(false);
    DesktopService &desktop = DesktopService::instance();
    ASSERT_TRUE(desktop.openRoute && desktop.currentRoute);
    desktop.openRoute(QStringLiteral("/settings"));
    EXPECT_EQ(view->router().currentPath(), u"/settings");
    EXPECT_EQ(desktop.currentRoute(), u"/settings");

    ShareIntentService &shares = ShareIntentService::instance();
    shares.setPending(SharedContent{});
    ASSERT_TRUE(waitUntil([&] { return view->router().currentPath() == u"/share"; }));
    shares.setPending(std::nullopt);

    runTask(state().logout());
    ASSERT_TRUE(waitUntil([&] { return view->router().currentPath() == u"/login"; }));
    desktop.openRoute(QStringLiteral("/settings"));
    EXPECT_EQ(view->router().currentPath(), u"/login");
    view.reset();
    EXPECT_FALSE(desktop.openRoute);
    EXPECT_EQ(shares.listenerCount(), 0u);
}

} // namespace
