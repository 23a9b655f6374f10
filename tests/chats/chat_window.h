/*
 * Provides a test fixture that signs complete clients in to one in-process service, lets them
 * share conversations and takes them down in order. The clients have their own secrets,
 * preferences and local folder, while the service and the fake clock are shared, so what one
 * client does can reach the others through the service. A client starts without a window:
 * openWindow() has to come before resize() and find(), which use the window unchecked.
 */
#pragma once

#include "fake_clock.h"
#include "conversation_routes.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "run_task.h"

#include "api/api_client.h"
#include "crypto/e2ee_service.h"
#include "screens/root/root_view.h"
#include "state/app_state.h"
#include "storage/preferences.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "toolkit/snack_bar_host.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <list>
#include <memory>


// One signed-in application against the loopback service; with a window
// (the root view and the overlay and snack-bar hosts) when asked.
struct ChatClient {
    // Members are destroyed in reverse order: the window first, then the state, then the api,
    // preferences and secrets the state was built with. Keep that order when adding one.
    qint64 userId = 0;
    MemorySecureStorage secrets;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it changes with each openWindow() and dangles once the
    // window is reset.
    RootView *root = nullptr;

    // Replaces any earlier window together with its root view, so widget pointers taken before the
    // call are dead after it. The two hosts are created after the root view because later siblings
    // lie on top.
    void openWindow(QSize size) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        root = new RootView(*state, window.get());
        root->setGeometry(QRect(QPoint(), size));
        new toolkit::SnackBarHost(window.get());
        new toolkit::OverlayHost(window.get());
        window->show();
        QCoreApplication::processEvents();
    }

    // The window has no layout, so the root view has to be given the new size by hand.
    void resize(QSize size) {
        window->resize(size);
        root->setGeometry(QRect(QPoint(), size));
        QCoreApplication::processEvents();
    }

    // The visible widget with a control key.
    template <typename T = QWidget>
    T *find(const QString &key) const {
        // Several widgets may carry the same key, so hidden ones are passed over and the first
        // visible one wins. isVisible() also needs the window to be shown.
        for (T *widget : window->findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
};

// Clients signed in to one loopback service, keys activated.
class ChatClients : public ::testing::Test {
protected:
    ChatClients() = default;
    // Everyone's clock starting at another date.
    explicit ChatClients(const QDateTime &start) : clock(start) {}

    void SetUp() override { ASSERT_TRUE(service.listen()); }

    // Windows go before their state is disposed of, and every state is disposed of before any
    // client is destroyed. The event run and the explicit DeferredDelete pass then clear what was
    // left to the event loop, while the service and the clock still exist.
    ~ChatClients() override {
        for (ChatClient &client : clients) {
            client.window.reset();
            runTask(client.state->dispose());
        }
        clients.clear();
        runEventsFor(std::chrono::milliseconds(50));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Names must differ within a test, since the preferences file and the local folder are named
    // after them. The token is stored before init(), which is then expected to end logged in.
    // EXPECT is used because ASSERT can't leave a function that returns a value.
    ChatClient &signIn(const QString &name, const QString &language = QStringLiteral("en-GB")) {
        ChatClient &client = clients.emplace_back();
        client.userId = service.createUser(name);
        client.secrets.set(QStringLiteral("token"), service.createToken(client.userId));
        client.prefs = Preferences::openFile(root.filePath(name + QStringLiteral(".ini")));
        client.api = std::make_unique<ApiClient>(service.baseUrl(), false, clock);
        AppState::Options options;
        options.localFolder = root.filePath(name);
        options.systemLocales = QStringList{language};
        client.state = std::make_unique<AppState>(*client.api, *client.prefs, client.secrets, clock, options);
        runTask(client.state->init());
        EXPECT_TRUE(client.state->loggedIn());
        AppState &state = *client.state;
        // Keys are activated only once the client is connected, its sync is over and the key
        // status is known.
        EXPECT_TRUE(waitUntil([&state] {
            return state.realtimeConnected() && !state.syncing() && state.e2ee().status() != E2EEStatus::unknown;
        }));
        runTask(state.activateE2EE());
        return client;
    }

    qint64 conversation(const QString &kind, const QList<ChatClient *> &members, const QString &title = {}) {
        QList<qint64> ids;
        for (const ChatClient *member : members)
            ids.append(member->userId);
        const qint64 id = service.conversations().create(kind, ids, title);
        for (ChatClient *member : members)
            runTask(member->state->sync());
        return id;
    }

    QTemporaryDir root;
    LoopbackService service;
    FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)};
    // A list, because signIn() hands out references that must stay valid when more clients are
    // added.
    std::list<ChatClient> clients;
};
