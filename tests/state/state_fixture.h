#pragma once

#include "fake_clock.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "qt_printers.h"
#include "run_task.h"

#include "api/api_client.h"
#include "state/app_state.h"
#include "state/stored_account.h"
#include "storage/local_db.h"
#include "storage/preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Everything an application state needs, real where it can be: the loopback
// service over HTTP and WebSocket, a preferences file and a local store in a
// temporary folder. Secure storage is in memory so that a test can lock it;
// time is virtual. `restart()` builds a new state over the same folders, as
// a new run of the application does.
class StateTest : public ::testing::Test {
protected:
    StateTest() {
        EXPECT_TRUE(root.isValid());
        EXPECT_TRUE(service.listen());
        userId = service.createUser(QStringLiteral("alice"));
        token = service.createToken(userId);
        prefs = Preferences::openFile(root.filePath(QStringLiteral("preferences.ini")));
        restart();
    }

    ~StateTest() override {
        if (state)
            runTask(state->dispose());
        state.reset();
        api.reset();
        // Let the service see its connections close and delete them.
        runEventsFor(std::chrono::milliseconds(50));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString folder() const { return root.filePath(QStringLiteral("quorel_local")); }

    void restart() {
        if (state)
            runTask(state->dispose());
        state.reset();
        api = std::make_unique<ApiClient>(service.baseUrl(), false, clock);
        stateOptions.localFolder = folder();
        stateOptions.systemLocales = systemLocales;
        state = std::make_unique<AppState>(*api, *prefs, secrets, clock, stateOptions);
    }

    // What the next restart() builds the state with, besides the folder and the locales.
    AppState::Options stateOptions;

    std::shared_ptr<LocalDb> openStore() {
        LocalDb::OpenOptions options;
        options.folder = folder();
        return runTask(LocalDb::open(*prefs, secrets, clock, options));
    }

    // The account as the service sends it.
    Json account() { return service.user(userId); }

    // A previous run's cache: the account, one conversation with messages.
    void seedCache(const StoredAccount &stored, const QList<std::pair<qint64, QByteArray>> &conversations = {}) {
        const std::shared_ptr<LocalDb> db = openStore();
        ASSERT_TRUE(db);
        runTask(db->writeJson(QStringLiteral("meta"), stored.toMeta()));
        for (const auto &[id, entry] : conversations)
            runTask(db->writeSealed(QStringLiteral("conv/") + QString::number(id), entry));
        // The service has nothing newer than that cache.
        Json contacts = Json::array();
        for (const auto &[id, contact] : stored.contacts)
            contacts.push_back(contact.toJson());
        const Json page{{"conversations", Json::array()},
                        {"messages", Json::array()},
                        {"contacts", contacts},
                        {"contact_requests", Json::object()},
                        {"blocked_user_ids", Json(stored.blocked)},
                        {"blocked_by_user_ids", Json(stored.blockedBy)},
                        {"cursor", stored.cursor}};
        service.route("GET", QStringLiteral("/api/sync"),
                      [page](const ServiceRequest &) { return ServiceResponse::json(200, page); });
    }

    // Signs in with the stored token and waits until the start has settled:
    // the realtime connection is ready, and its sync and account refresh are done.
    void signInSettled() {
        secrets.set(QStringLiteral("token"), token);
        runTask(state->init());
        const auto meReads = [this] {
            std::size_t reads = 0;
            for (const ServiceRequest &request : service.requestsTo(QStringLiteral("/api/me")))
                reads += request.method == "GET";
            return reads;
        };
        EXPECT_TRUE(waitUntil([&] { return state->realtimeConnected() && !state->syncing() && meReads() >= 2; }));
    }

    QTemporaryDir root;
    LoopbackService service;
    qint64 userId = 0;
    QString token;
    FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)};
    MemorySecureStorage secrets;
    std::unique_ptr<Preferences> prefs;
    QStringList systemLocales{QStringLiteral("fr-FR")};
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;
};
