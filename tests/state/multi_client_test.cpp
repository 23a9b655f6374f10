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
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <list>

namespace {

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
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename Condition>
    static bool waitUntil(Condition condition) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    Client &signIn(const QString &name) {
        Client &client = clients.emplace_back();
        client.userId = service.createUser(name);
        client.secrets.set(QStringLiteral("token"), service.createToken(client.userId));
        client.prefs = Preferences::openFile(root.filePath(name + QStringLiteral(".ini")));
        client.api = std::make_unique<ApiClient>(service.baseUrl(), false, clock);
        AppState::Options options;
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

    // Seals a text with the sender's keys (a new epoch first when needed) and posts it.
    void send(Client &from, qint64 conversationId, const QString &text) {
        AppState &state = *from.state;
        const QString path = QStringLiteral("/api/conversations/%1").arg(conversationId);
        Conversation conversation = Conversation::fromJson(runTask(state.api().get(path)));
        if (conversation.keyEpoch == 0 || !conversation.e2ee)
            conversation = Conversation::fromJson(runTask(state.e2ee().newEpoch(conversation)));
        const QString clientId = QStringLiteral("c-%1").arg(++_sent);
        const Json content{{"text", text.toStdString()}, {"attachments", Json::array()}};
        const Json envelope = state.e2ee().seal(conversation, content, clientId, QStringLiteral("text"));
        const Json body{{"client_id", clientId.toStdString()}, {"kind", "text"}, {"e2ee", envelope}};
        runTask(state.api().post(path + QStringLiteral("/messages"), body));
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
    int _sent = 0;

    void SetUp() override { ASSERT_TRUE(service.listen()); }
};

TEST_F(ManyClients, AMessageArrivesDecryptedThroughRealtime) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    Client &carol = signIn(QStringLiteral("carol"));
    const qint64 id = conversation({&alice, &bob, &carol});
    QList<QString> notifiedAtBob;
    QObject scope;  // the connection ends with this test's locals
    QObject::connect(bob.state.get(), &AppState::incomingMessage, &scope,
                     [&notifiedAtBob](const Message &m) { notifiedAtBob.append(m.text); });

    send(alice, id, QStringLiteral("bonjour à tous"));

    EXPECT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("bonjour à tous")); }));
    EXPECT_TRUE(waitUntil([&] { return shows(carol, id, QStringLiteral("bonjour à tous")); }));
    EXPECT_TRUE(waitUntil([&] { return shows(alice, id, QStringLiteral("bonjour à tous")); }))
        << "the sender's own copy opens too";
    EXPECT_EQ(notifiedAtBob, QList<QString>{QStringLiteral("bonjour à tous")}) << "notified once it opened";
    EXPECT_TRUE(bob.state->opening().isEmpty());
}

TEST_F(ManyClients, ManyMessagesOpenAwayFromTheLoopAndAreToldInTheOrderSent) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    QStringList sent;
    QStringList notifiedAtBob;
    QObject scope;
    // The first message makes the epoch whose key bob fetches; those after it open with the key held.
    send(alice, id, QStringLiteral("premier"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("premier")); }));
    QObject::connect(bob.state.get(), &AppState::incomingMessage, &scope,
                     [&notifiedAtBob](const Message &m) { notifiedAtBob.append(m.text); });

    for (int i = 1; i <= 30; ++i) {
        sent.append(QStringLiteral("message %1").arg(i));
        send(alice, id, sent.back());
    }

    EXPECT_TRUE(waitUntil([&] { return notifiedAtBob.size() == sent.size(); }));
    EXPECT_EQ(notifiedAtBob, sent);
    EXPECT_TRUE(bob.state->opening().isEmpty());
}

TEST_F(ManyClients, MessagesLeftPendingWhileTheirKeyIsFetchedOpenOnceItCame) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // The first opening at bob fetches the new epoch's key; those arriving
    // meanwhile stay pending and are opened again once it came.
    QStringList sent;
    for (int i = 1; i <= 8; ++i) {
        sent.append(QStringLiteral("pendant la recherche %1").arg(i));
        send(alice, id, sent.back());
    }

    for (const QString &text : sent)
        EXPECT_TRUE(waitUntil([&] { return shows(bob, id, text); })) << text.toStdString();
    EXPECT_TRUE(waitUntil([&] { return bob.state->opening().isEmpty(); }));
}

TEST_F(ManyClients, AMessageMissedWhileAwayArrivesByTheSyncAfterReconnecting) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    send(alice, id, QStringLiteral("premier"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("premier")); }));

    service.realtime().refuseConnectionsFor(std::chrono::milliseconds(300));
    service.realtime().dropConnections(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !bob.state->realtimeConnected(); }));
    send(alice, id, QStringLiteral("pendant l'absence"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows(bob, id, QStringLiteral("pendant l'absence")));

    // Reconnection: "ready" runs the full sync, which brings the message in.
    QElapsedTimer elapsed;
    elapsed.start();
    const bool arrived = waitUntil([&] {
        clock.advance(std::chrono::seconds(1));
        return shows(bob, id, QStringLiteral("pendant l'absence"));
    });
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(bob.state->realtimeConnected());
}

TEST_F(ManyClients, AMigratedCopyThatDoesNotVerifyIsNotShownAsAuthentic) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    send(alice, id, QStringLiteral("scellé"));  // makes epoch 1, whose key bob holds once it opened
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("scellé")); }));

    // A legacy plaintext message, then its migrated copy with a forged signature.
    const qint64 deviceId = *alice.state->e2ee().deviceId();
    const Json legacy{{"id", 900}, {"conversation_id", id}, {"sender_id", alice.userId}, {"kind", "text"},
                      {"text", "ancien texte"}, {"created_at", "2026-03-01T08:00:00.000Z"}, {"seq", 900}};
    bob.state->_onEvent(QStringLiteral("message"), legacy);
    Json migrated = legacy;
    migrated["seq"] = 901;
    migrated["text"] = "";
    migrated["e2ee"] = Json{{"epoch", 1},           {"device_id", deviceId},  {"version", 0},
                            {"ciphertext", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
                            {"signature", "AAAA"}, {"migrated_by", alice.userId}};
    bob.state->_onEvent(QStringLiteral("message"), migrated);

    const auto legacyAtBob = [&bob, id]() -> std::optional<Message> {
        for (const Message &m : bob.state->messages(id))
            if (m.id == 900)
                return m;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return legacyAtBob() && legacyAtBob()->e2eeState != E2EEState::open; }));
    EXPECT_EQ(legacyAtBob()->e2eeState, E2EEState::failed);
    EXPECT_TRUE(legacyAtBob()->text.isEmpty());
}

}  // namespace
