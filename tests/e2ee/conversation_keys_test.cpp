/*
 * Checks how conversation keys are made, shared, saved and used to open messages. A conversation
 * moves through numbered epochs: newEpoch() makes a key, wraps it for the members' user keys and
 * posts the wraps, and a reader gets its own wrap from the service or through addWraps(). Messages
 * are then sealed and signed under that epoch. The tests tell apart three outcomes of open():
 * nothing yet, when the key is not held; KeysReplacedException, when it is lost for good; and a
 * format error, when the message is not authentic. They count requests as well, since each answer
 * about an epoch should be fetched once.
 */
#include "e2ee_fixture.h"
#include "test_bytes.h"

#include "api/api_exception.h"
#include "conversation_routes.h"
#include "crypto/base64_text.h"
#include "crypto/crypto_errors.h"
#include "crypto/e2ee_errors.h"
#include "crypto/hpke.h"
#include "crypto/legacy_hash.h"
#include "crypto/message_envelope.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"
#include "run_task.h"
#include "thrown_message.h"

#include <functional>

namespace {

// The pattern under which the service is told to fail or delay a request; keysPath() gives the
// real path by which requests are counted.
const QString keysRoute = QStringLiteral("/api/conversations/{id}/keys");

QString keysPath(qint64 conversationId) { return QStringLiteral("/api/conversations/%1/keys").arg(conversationId); }


class ConversationKeysTest : public E2EETest {
protected:
    // A wrap of the key for the recipient, signed by the creator's device.
    Json wrapFor(const TestAccount &creator, const TestAccount &recipient, qint64 conversationId, qint64 epoch,
                 const QByteArray &key, qint64 creatorDevice = 0) {
        // The seal is bound to conversation, epoch, recipient and user key generation 1, so a wrap
        // does not open under other values.
        const auto wrapped = hpkeSeal(recipient.userKey->publicKey(),
                                      ckInfo(conversationId, epoch, recipient.userId, 1), key);
        const auto signature =
            creator.deviceSigning->sign(wrapSigInput(conversationId, epoch, recipient.userId, 1, wrapped));
        // A creatorDevice other than 0 changes the device id that the wrap claims, while the
        // signature is still made by the creator's real device.
        return {{"conversation_id", conversationId}, {"epoch", epoch},
                {"generation", 1},                   {"wrapped", text64(wrapped)},
                {"signature", text64(signature)},    {"creator_user_id", creator.userId},
                {"creator_device_id", creatorDevice ? creatorDevice : creator.deviceId}};
    }

    // The conversation key that the account saved for an epoch.
    QByteArray savedKey(const TestAccount &account, qint64 conversationId, qint64 epoch) {
        // Saved by conversation, then by epoch, with both numbers as text. If the key is absent,
        // the value is null and get() throws.
        const Json saved = account.store->read()["ck"][std::to_string(conversationId)][std::to_string(epoch)];
        return fromBase64(QByteArray::fromStdString(saved.get<std::string>())).value();
    }

    // Goes straight into the service's records, so the newcomer gets no wrap of the epochs that
    // exist already.
    void addMember(qint64 conversationId, const TestAccount &account) {
        service.conversations().at(conversationId).members.push_back(
            ConversationStore::Member{account.userId, QStringLiteral("member"), QDateTime::currentDateTimeUtc()});
    }
};

TEST_F(ConversationKeysTest, AnEpochIsWrappedForEveryMemberAndEachOpensTheMessages) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &carol = account("carol");
    const auto id = conversation({&alice, &bob, &carol});
    int bobReopens = 0;
    bob.e2ee->onReopen = [&bobReopens] { ++bobReopens; };

    // The conversation starts without an epoch, so this first message also creates epoch 1 and its
    // wraps.
    const auto message = send(alice, id, QStringLiteral("bonjour"));
    EXPECT_EQ(conversationOf(alice, id).keyEpoch, 1);
    EXPECT_EQ(message.e2ee->epoch, 1);
    for (const auto *member : {&alice, &bob, &carol})
        EXPECT_EQ(wrapsFor(id, 1, member->userId).size(), 1u);

    for (auto *reader : {&alice, &bob, &carol})
        EXPECT_EQ(open(*reader, message), textPayload(QStringLiteral("bonjour")));
    // Bob had to fetch his wrap to open the message. The key that came with it is announced once,
    // so that other waiting messages can be opened.
    EXPECT_EQ(bobReopens, 1);

    // The others reply under the same epoch.
    const auto reply = send(bob, id, QStringLiteral("salut"));
    EXPECT_EQ(reply.e2ee->epoch, 1);
    EXPECT_EQ(open(alice, reply), textPayload(QStringLiteral("salut")));
    EXPECT_EQ(open(carol, reply), textPayload(QStringLiteral("salut")));
    EXPECT_EQ(service.requestsTo(keysPath(id)).size(), 3u);  // one POST, one GET each for bob and carol
}

TEST_F(ConversationKeysTest, AlteredOrReplayedMessagesAreNotAuthentic) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    const auto first = conversation({&alice, &bob});
    const auto second = conversation({&alice, &bob});
    const auto original = send(alice, first, QStringLiteral("secret"));
    ASSERT_TRUE(open(bob, send(alice, second, QStringLiteral("autre"))));
    runTask(alice.e2ee->newEpoch(conversationOf(alice, first)));
    // Bob now holds the keys of the second conversation and of epoch 2. Without them the altered
    // messages that name these would stay unopened for want of a key, and their signatures would
    // prove nothing.
    ASSERT_TRUE(open(bob, send(alice, first, QStringLiteral("époque 2"))));

    const std::vector<std::pair<const char *, std::function<void(Message &)>>> cases = {
        {"altered ciphertext", [](Message &m) { m.e2ee->ciphertext[40] = char(m.e2ee->ciphertext[40] ^ 1); }},
        {"altered signature", [](Message &m) { m.e2ee->signature[3] = char(m.e2ee->signature[3] ^ 1); }},
        {"other conversation", [second](Message &m) { m.conversationId = second; }},
        {"other epoch", [](Message &m) { m.e2ee->epoch = 2; }},
        {"other sender device's client id", [](Message &m) { m.clientId = QStringLiteral("c-other"); }},
    };
    for (const auto &[name, change] : cases) {
        auto message = original;
        change(message);
        // Even altered ciphertext is reported as a bad signature, which shows that the signature
        // is checked before decryption.
        EXPECT_EQ(thrownMessage<CryptoFormatException>([&] { open(bob, message); }), "signature invalide") << name;
    }
    // The failed attempts leave nothing behind that would keep the real message from opening.
    EXPECT_EQ(open(bob, original), textPayload(QStringLiteral("secret")));
}

TEST_F(ConversationKeysTest, WrapsThatDoNotOpenAreQueuedOncePerEpoch) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &carol = account("carol");
    const auto id = conversation({&alice, &bob});
    send(alice, id, QStringLiteral("à deux"));
    const auto madeForBob = wrapsFor(id, 1, bob.userId).front();

    const QList<Json> failing = {
        madeForBob,  // made for another account: its signature names bob
        madeForBob,  // the same epoch again: queued once
        wrapFor(alice, carol, 901, 1, secureRandomBytes(32), 999),      // a device alice never approved
        wrapFor(alice, carol, 902, 1, secureRandomBytes(31)),           // not a 32-byte key
    };
    // False because no key was gained. Four wraps leave three in the queue: the conversation's
    // epoch 1, given twice, and those of 901 and 902.
    EXPECT_FALSE(runTask(carol.e2ee->addWraps(failing)));
    EXPECT_EQ(carol.store->read()["wraps"].size(), 3u);

    const auto key = secureRandomBytes(32);
    const QList<Json> good = {wrapFor(alice, carol, 903, 1, key)};
    EXPECT_TRUE(runTask(carol.e2ee->addWraps(good)));
    EXPECT_EQ(savedKey(carol, 903, 1), key);
    // The good wrap is not queued, and it does not disturb those waiting for other conversations.
    EXPECT_EQ(carol.store->read()["wraps"].size(), 3u);
}

TEST_F(ConversationKeysTest, AQueuedWrapLeavesTheSavedStateOnlyOnceItsKeyIsHeld) {
    auto &alice = account("alice");
    auto &carol = account("carol");
    const auto key = secureRandomBytes(32);
    // The key inside is right, but device 999 is not one of alice's, so the wrap has to wait.
    const QList<Json> fromUnknownDevice{wrapFor(alice, carol, 905, 1, key, 999)};
    EXPECT_FALSE(runTask(carol.e2ee->addWraps(fromUnknownDevice)));
    EXPECT_EQ(carol.store->read()["wraps"].size(), 1u);

    const QList<Json> good{wrapFor(alice, carol, 905, 1, key)};
    EXPECT_TRUE(runTask(carol.e2ee->addWraps(good)));
    EXPECT_EQ(savedKey(carol, 905, 1), key);
    // The epoch's key is held now, whichever wrap it came from, so the queued one has no more use.
    EXPECT_EQ(carol.store->read()["wraps"].size(), 0u);
}

TEST_F(ConversationKeysTest, ANewEpochIsStoredOnlyOnceTheServiceAcceptedIt) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    const auto id = conversation({&alice, &bob});
    auto &record = service.conversations().at(id);
    // Sets the service to epoch 4 directly, so alice holds no key for any epoch of this
    // conversation.
    record.keyEpoch = 4;
    record.e2ee = true;
    const auto atFour = conversationOf(alice, id);
    auto atFive = atFour;
    atFive.keyEpoch = 5;
    // Shows whether alice holds the key of epoch 5: seal() refuses with key_rotation_needed as
    // long as she does not.
    const auto sealAtFive = [&] {
        alice.e2ee->seal(atFive, textPayload(QStringLiteral("x")), QStringLiteral("c-1"), QStringLiteral("text"));
    };

    service.failNext("POST", keysRoute, ServiceResponse::error(500, QStringLiteral("server_error")));
    EXPECT_EQ(apiErrorOf([&] { runTask(alice.e2ee->newEpoch(atFour)); }), QStringLiteral("server_error"));
    // The key made for the failed request was not kept. Otherwise alice could seal messages under
    // an epoch that no other member can open.
    EXPECT_EQ(apiErrorOf(sealAtFive), QStringLiteral("key_rotation_needed"));

    auto stale = atFour;
    // A new epoch is the conversation's epoch plus one, so from 3 this asks for 4, which the
    // service already has.
    stale.keyEpoch = 3;
    EXPECT_EQ(apiErrorOf([&] { runTask(alice.e2ee->newEpoch(stale)); }), QStringLiteral("epoch_conflict"));

    service.clearRequests();
    service.delayNext("POST", keysRoute, std::chrono::milliseconds(100));
    auto running = alice.e2ee->newEpoch(atFour);
    // Once the request has arrived and its answer is held back, the key exists but is not accepted
    // yet; sealing must still refuse.
    ASSERT_TRUE(waitUntil([&] { return requestsTo(keysPath(id)) == 1; }));
    EXPECT_EQ(apiErrorOf(sealAtFive), QStringLiteral("key_rotation_needed"));
    EXPECT_EQ(Conversation::fromJson(runTask(std::move(running))).keyEpoch, 5);
    EXPECT_EQ(service.requestsTo(keysPath(id)).front().json()["epoch"], 5);
    // The text in brackets is what apiErrorOf() gives when the call succeeds.
    EXPECT_EQ(apiErrorOf(sealAtFive), QStringLiteral("(nothing thrown)"));
    EXPECT_TRUE(alice.store->read()["ck"][std::to_string(id)].contains("5"));
}

TEST_F(ConversationKeysTest, NoEpochWithoutAReadyDeviceOrForAMemberWithoutKeys) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &carol = account("carol", false);
    const auto id = conversation({&alice, &bob, &carol});
    const auto conversation = conversationOf(alice, id);

    EXPECT_EQ(apiErrorOf([&] { runTask(alice.e2ee->checkCanSend(conversation)); }), QStringLiteral("member_without_keys"));
    EXPECT_EQ(apiErrorOf([&] { runTask(alice.e2ee->newEpoch(conversation)); }), QStringLiteral("member_without_keys"));
    // The refusal comes before a request is made, so the service never sees an epoch that leaves a
    // member out.
    EXPECT_EQ(requestsTo(keysPath(id)), 0u);

    // Carol is also the member without keys, but the state of her own device is looked at first
    // and decides the error.
    EXPECT_EQ(apiErrorOf([&] { runTask(carol.e2ee->checkCanSend(conversation)); }), QStringLiteral("device_not_approved"));
    EXPECT_EQ(apiErrorOf([&] { runTask(carol.e2ee->newEpoch(conversation)); }), QStringLiteral("device_not_approved"));

    // Once carol left, the others can start.
    service.conversations().leave(id, carol.userId);
    // Read again, because the earlier value is a snapshot that still lists carol.
    const auto withoutCarol = conversationOf(alice, id);
    runTask(alice.e2ee->checkCanSend(withoutCarol));
    EXPECT_EQ(Conversation::fromJson(runTask(alice.e2ee->newEpoch(withoutCarol))).keyEpoch, 1);
    EXPECT_TRUE(wrapsFor(id, 1, carol.userId).empty());
}

TEST_F(ConversationKeysTest, TheWrapsOfAnEpochAreFetchedOnce) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &carol = account("carol");
    const auto id = conversation({&alice, &bob});
    const auto first = send(alice, id, QStringLiteral("un"));
    const auto second = send(alice, id, QStringLiteral("deux"));
    const auto path = keysPath(id);

    // Two opens at once: the first fetches, the second finds the epoch being fetched.
    auto firstOpen = bob.e2ee->open(first);
    // The second open does not wait for the first one's fetch. It gives nothing for now, and the
    // message opens on a later attempt, as below.
    EXPECT_EQ(runTask(bob.e2ee->open(second)), std::nullopt);
    EXPECT_EQ(runTask(std::move(firstOpen)), textPayload(QStringLiteral("un")));
    EXPECT_EQ(open(bob, second), textPayload(QStringLiteral("deux")));

    // Carol joined after the epoch was made: nothing for her, fetched once only.
    addMember(id, carol);
    service.clearRequests();
    EXPECT_EQ(open(carol, first), std::nullopt);
    EXPECT_EQ(open(carol, second), std::nullopt);
    // An answer without a wrap is remembered too; otherwise each message of that epoch would ask
    // the service again.
    EXPECT_EQ(requestsTo(path), 1u);
}

TEST_F(ConversationKeysTest, AnEpochWrappedOnlyForReplacedUserKeysIsLost) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    const auto id = conversation({&alice, &bob});
    const auto message = send(alice, id, QStringLiteral("avant"));

    // Bob's account has since moved to user keys 2 and 3; the epoch was wrapped for key 1.
    Json saved = bob.store->read();
    // Generation 1 is gone from the saved secrets, and the wrap was made for that one, so no key
    // left here can open it.
    saved["secrets"]["user_keys"] = {{{"generation", 2}, {"private", text64(AgreementKey::generate().privateKey())}},
                                     {{"generation", 3}, {"private", text64(AgreementKey::generate().privateKey())}}};
    bob.store->write(saved);
    // Starts bob again from the state just written; his running device would go on with the keys
    // it had in memory.
    start(bob);
    // The second attempt has to reach the same result without another request, as the count below
    // shows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            open(bob, message);
            ADD_FAILURE() << "opened";
        } catch (const KeysReplacedException &error) {
            // No user is named because the keys replaced were the reader's own. When a sender's
            // were replaced, the exception carries the sender's id.
            EXPECT_EQ(error.userId, std::nullopt);
        }
    }
    EXPECT_EQ(requestsTo(keysPath(id)), 2u);  // alice's POST and bob's one GET
}

TEST_F(ConversationKeysTest, WhatAFormerDeviceSignedIsLostAndAnUnknownDeviceFails) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &carol = account("carol");
    const auto withBob = conversation({&alice, &bob});
    const auto withCarol = conversation({&alice, &carol});
    const auto opened = send(alice, withBob, QStringLiteral("lu"));
    const auto unread = send(alice, withBob, QStringLiteral("pas encore lu"));
    const auto unfetched = send(alice, withCarol, QStringLiteral("époque jamais vue"));
    // Bob holds the epoch's key from here on, so his unread message can fail on its own signature
    // alone. Carol has opened nothing and will fail on the wrap.
    ASSERT_TRUE(open(bob, opened));

    // Alice resets her identity elsewhere: her old device is no longer approved.
    replaceIdentity(alice);
    const QList<qint64> aliceOnly{alice.userId};
    // Bob learned of alice's devices before her reset, so he has to look at them again. Carol has
    // no earlier view and needs no such step.
    runTask(bob.e2ee->peers(aliceOnly, true));
    // Gives the user whose keys were replaced, nothing when the exception names none, or -1 when
    // the message opened; other exceptions pass through.
    const auto lostBy = [&](TestAccount &reader, const Message &message) -> std::optional<qint64> {
        try {
            open(reader, message);
        } catch (const KeysReplacedException &error) {
            return error.userId;
        }
        return -1;
    };
    EXPECT_EQ(lostBy(bob, unread), alice.userId);
    EXPECT_EQ(lostBy(carol, unfetched), alice.userId);  // its wrap was signed by that device too

    auto unknownDevice = opened;
    // 999 never was a device of alice's. That is a format error, unlike a former device, whose
    // messages count as lost.
    unknownDevice.e2ee->deviceId = 999;
    EXPECT_EQ(thrownMessage<CryptoFormatException>([&] { open(bob, unknownDevice); }), "appareil inconnu");
}

TEST_F(ConversationKeysTest, AMigratedMessageIsCheckedWithTheMigratingDevice) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &carol = account("carol");
    const auto id = conversation({&alice, &bob, &carol});
    // Carol has to open a message first, so that her store holds the epoch's key for savedKey().
    ASSERT_TRUE(open(carol, send(alice, id, QStringLiteral("bonjour"))));
    const auto key = savedKey(carol, id, 1);

    // Carol re-seals alice's message 77 from before the conversation had keys.
    const Json content = textPayload(QStringLiteral("ancien message"));
    // Binds the content to message 77, its sender alice, and carol's device as the one that
    // migrated it. The signature below covers this together with the ciphertext.
    const auto aad = migratedAad(id, 1, 77, alice.userId, carol.userId, carol.deviceId, QStringLiteral("text"));
    const auto sealed = sealMessage(key, aad, dumpJson(content));
    Message migrated;
    migrated.id = 77;
    migrated.conversationId = id;
    migrated.senderId = alice.userId;
    migrated.kind = QStringLiteral("text");
    migrated.e2ee = E2EEPayload{.epoch = 1,
                                .deviceId = carol.deviceId,
                                .ciphertext = sealed,
                                .signature = carol.deviceSigning->sign(messageSigInput(aad, sealed)),
                                .migratedBy = carol.userId,
                                .legacyHash = legacyHash(content)};
    EXPECT_EQ(open(bob, migrated), content);

    auto otherId = migrated;
    // The id is part of the signed data, so the same content under 78 fails at the signature.
    otherId.id = 78;
    EXPECT_EQ(thrownMessage<CryptoFormatException>([&] { open(bob, otherId); }), "signature invalide");
    auto otherHash = migrated;
    // The hash is not part of the signed data. A wrong one passes the signature and is found when
    // the opened content is hashed and compared.
    otherHash.e2ee->legacyHash = legacyHash(textPayload(QStringLiteral("autre chose")));
    EXPECT_EQ(thrownMessage<CryptoFormatException>([&] { open(bob, otherHash); }),
              "ancien message modifié pendant la migration");

    // Content of the wrong types cannot be hashed: that type error reaches the
    // caller as it is, not as a format error that would fail the message.
    const std::pair<const char *, const char *> mistyped[] = {
        {R"({"text": 5})", "contenu du message mal typé : text"},
        {R"({"text": "x", "attachments": {}})", "contenu du message mal typé : attachments"},
        {R"({"attachments": [{"id": "12", "key": ""}]})", "contenu du message mal typé : id"},
    };
    for (const auto &[content, message] : mistyped) {
        auto wrongTypes = migrated;
        // Sealed and signed anew, so that the message passes the signature and decryption and gets
        // as far as the hashing.
        wrongTypes.e2ee->ciphertext = sealMessage(key, aad, content);
        wrongTypes.e2ee->signature = carol.deviceSigning->sign(messageSigInput(aad, wrongTypes.e2ee->ciphertext));
        EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { open(bob, wrongTypes); }), message) << content;
    }
}

} // namespace
