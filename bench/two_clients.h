/*
 * Signs two applications, alice and bob, in to a single loopback service, so that a benchmark has
 * both ends of an exchange ready. The constructor returns once both are connected, synced and
 * through key activation, alice before bob. Their folders and preference files share one temporary
 * directory, told apart by name.
 */
#pragma once

#include "../tests/service/loopback_service.h"
#include "../tests/support/memory_secure_storage.h"
#include "../tests/support/run_task.h"
#include "api/api_client.h"
#include "crypto/e2ee_service.h"
#include "state/app_state.h"
#include "storage/preferences.h"

#include <QTemporaryDir>

#include <list>

// `state` is built from the three members above it and is declared last, so it is destroyed first.
struct Client {
    qint64 userId = 0;
    MemorySecureStorage secrets;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;
};

// Two applications signed in to one service, their keys activated.
struct TwoClients {
    TwoClients() {
        service.listen();
        signIn(QStringLiteral("alice"));
        signIn(QStringLiteral("bob"));
    }

    ~TwoClients() {
        for (Client &client : clients)
            runTask(client.state->dispose());
    }

    void signIn(const QString &name) {
        Client &client = clients.emplace_back();
        client.userId = service.createUser(name);
        client.secrets.set(QStringLiteral("token"), service.createToken(client.userId));
        client.prefs = Preferences::openFile(root.filePath(name + QStringLiteral(".ini")));
        client.api = std::make_unique<ApiClient>(service.baseUrl(), false, Clock::system());
        AppState::Options options;
        options.localFolder = root.filePath(name);
        options.systemLocales = QStringList{QStringLiteral("fr-FR")};
        client.state =
            std::make_unique<AppState>(*client.api, *client.prefs, client.secrets, Clock::system(), options);
        runTask(client.state->init());
        AppState &state = *client.state;
        // Activation waits until the key status is known, not just for the connection and the
        // first sync.
        waitUntil([&state] {
            return state.realtimeConnected() && !state.syncing() && state.e2ee().status() != E2EEStatus::unknown;
        });
        runTask(state.activateE2EE());
    }

    QTemporaryDir root;
    LoopbackService service;
    // Declared last, so the clients go before the service and the folder they use.
    std::list<Client> clients;
};
