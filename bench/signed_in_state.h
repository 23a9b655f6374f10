#pragma once

#include "conversation_routes.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "run_task.h"

#include "api/api_client.h"
#include "state/app_state.h"
#include "storage/preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// A loopback service and an application state signed in to it on the system
// clock, in British English. The state ends with the fixture, which must
// therefore end while the application object still exists.
struct SignedInState {
    QTemporaryDir root;
    LoopbackService service;
    MemorySecureStorage secrets;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;

    SignedInState() { service.listen(); }
    ~SignedInState() {
        if (!state)
            return;
        runTask(state->dispose());
        state.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    SignedInState(const SignedInState &) = delete;
    SignedInState &operator=(const SignedInState &) = delete;

    // Starts the state signed in as the user, once the service holds what
    // its first sync is to bring, and waits for that sync to end.
    void signIn(qint64 userId) {
        secrets.set(QStringLiteral("token"), service.createToken(userId));
        prefs = Preferences::openFile(root.filePath(QStringLiteral("prefs.ini")));
        api = std::make_unique<ApiClient>(service.baseUrl());
        AppState::Options options;
        options.localFolder = root.filePath(QStringLiteral("local"));
        options.systemLocales = QStringList{QStringLiteral("en-GB")};
        state = std::make_unique<AppState>(*api, *prefs, secrets, Clock::system(), options);
        runTask(state->init());
        waitUntil([this] { return state->realtimeConnected() && !state->syncing(); }, std::chrono::seconds(60));
    }

    // Alice and Bob with a direct conversation, the state signed in as Alice.
    struct Pair {
        qint64 me = 0;
        qint64 peer = 0;
        qint64 conversationId = 0;
    };
    Pair signInWithConversation() {
        Pair pair;
        pair.me = service.createUser(QStringLiteral("alice"));
        pair.peer = service.createUser(QStringLiteral("bob"));
        pair.conversationId = service.conversations().create(QStringLiteral("direct"), {pair.me, pair.peer});
        signIn(pair.me);
        return pair;
    }
};
