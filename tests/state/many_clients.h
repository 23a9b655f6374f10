#pragma once

#include "fake_clock.h"
#include "conversation_routes.h"
#include "loopback_service.h"
#include "realtime_hub.h"
#include "memory_secure_storage.h"
#include "run_task.h"

#include "api/api_client.h"
#include "crypto/e2ee_service.h"
#include "state/app_state.h"
#include "storage/preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <list>

// One signed-in application: its own folders, keyring, REST client and state.
struct Client {
    qint64 userId = 0;
    MemorySecureStorage secrets;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;
};

// Several applications signed in to one loopback service, each with its
// encryption keys activated.
class ManyClients : public ::testing::Test {
protected:
    ~ManyClients() override {
        for (Client &client : clients)
            runTask(client.state->dispose());
        clients.clear();
        runEventsFor(std::chrono::milliseconds(50));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Client &signIn(const QString &name) {
        Client &client = clients.emplace_back();
        client.userId = service.createUser(name);
        client.secrets.set(QStringLiteral("token"), service.createToken(client.userId));
        client.prefs = Preferences::openFile(root.filePath(name + QStringLiteral(".ini")));
        client.api = std::make_unique<ApiClient>(service.baseUrl(), false, clock, requestIdleTimeout);
        AppState::Options options = baseOptions;
        options.localFolder = root.filePath(name);
        options.systemLocales = QStringList{QStringLiteral("fr-FR")};
        client.state = std::make_unique<AppState>(*client.api, *client.prefs, client.secrets, clock, options);
        runTask(client.state->init());
        EXPECT_TRUE(client.state->loggedIn());
        AppState &state = *client.state;
        EXPECT_TRUE(waitUntil([&state] {
            return state.realtimeConnected() && !state.syncing() && state.e2ee().status() != E2EEStatus::unknown;
        }));
        runTask(state.activateE2EE());
        EXPECT_EQ(state.e2ee().status(), E2EEStatus::ready);
        return client;
    }

    qint64 conversation(const QList<Client *> &members) {
        QList<qint64> ids;
        for (const Client *member : members)
            ids.append(member->userId);
        return service.conversations().create(QStringLiteral("group"), ids, QStringLiteral("test"));
    }

    static QString conversationPath(qint64 conversationId) {
        return QStringLiteral("/api/conversations/%1").arg(conversationId);
    }

    // The body of a message whose content is sealed as it is given with the
    // sender's keys (a new epoch first when needed), with that clear attachment
    // list, as a client of any make could send it.
    Json sealedBody(Client &from, qint64 conversationId, const Json &content, const Json &clearAttachments) {
        AppState &state = *from.state;
        Conversation conversation = Conversation::fromJson(runTask(state.api().get(conversationPath(conversationId))));
        if (conversation.keyEpoch == 0 || !conversation.e2ee)
            conversation = Conversation::fromJson(runTask(state.e2ee().newEpoch(conversation)));
        const QString clientId = QStringLiteral("c-%1").arg(++_sent);
        const Json envelope = state.e2ee().seal(conversation, content, clientId, QStringLiteral("text"));
        Json body{{"client_id", clientId.toStdString()}, {"kind", "text"}, {"e2ee", envelope}};
        if (!clearAttachments.empty())
            body["attachments"] = clearAttachments;
        return body;
    }

    // The body of a text sealed with the sender's keys.
    Json sealedText(Client &from, qint64 conversationId, const QString &text) {
        const Json content{{"text", text.toStdString()}, {"attachments", Json::array()}};
        return sealedBody(from, conversationId, content, Json::array());
    }

    // Posts a message body; answers the stored message.
    Json post(Client &from, qint64 conversationId, const Json &body) {
        return runTask(from.state->api().post(conversationPath(conversationId) + QStringLiteral("/messages"), body));
    }

    // Seals the content as it is given and posts it with that clear attachment list.
    Json sendSealed(Client &from, qint64 conversationId, const Json &content, const Json &clearAttachments) {
        return post(from, conversationId, sealedBody(from, conversationId, content, clearAttachments));
    }

    void send(Client &from, qint64 conversationId, const QString &text) {
        post(from, conversationId, sealedText(from, conversationId, text));
    }

    // The "since" of each sync the client asked for, in order.
    QStringList syncsAskedBy(const Client &client) const {
        QStringList since;
        for (const ServiceRequest &request : service.requestsTo(QStringLiteral("/api/sync")))
            if (request.userId == client.userId)
                since.append(request.queryValue(QStringLiteral("since")));
        return since;
    }

    // Waits until the client's realtime channel is back, moving the clock on
    // so that its reconnection timer fires.
    bool reconnected(const Client &client) {
        return waitUntil([&] {
            clock.advance(std::chrono::seconds(1));
            return client.state->realtimeConnected();
        });
    }

    static bool shows(const Client &client, qint64 conversationId, const QString &text) {
        const QList<Message> messages = client.state->messages(conversationId);
        return std::any_of(messages.begin(), messages.end(), [&text](const Message &m) {
            return m.e2eeState == E2EEState::open && m.text == text;
        });
    }

    QTemporaryDir root;
    LoopbackService service;
    FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)};
    std::list<Client> clients;
    // What every client's state starts with, besides its folder and locales.
    AppState::Options baseOptions;
    // How long every client's requests wait for a byte.
    std::chrono::milliseconds requestIdleTimeout = HttpClient::defaultIdleTimeout;
    int _sent = 0;

    void SetUp() override { ASSERT_TRUE(service.listen()); }
};
