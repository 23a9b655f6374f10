#include "many_clients.h"

namespace {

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
