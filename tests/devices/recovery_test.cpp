/*
 * Checks the ways to get the account's keys without another device: the recovery key, a passkey
 * backup, and a reset that gives up the old keys. A secret that does not open the backup makes the
 * call answer false, while keys that open but cannot be proven to belong to the account raise an
 * exception. The fixture leaves one device ready and a second one registered but waiting, with an
 * earlier message that the second cannot read yet. Being able to open that message is the final
 * proof that a recovery worked.
 */
#include "devices_fixture.h"

#include "crypto/base64_text.h"
#include "crypto/crockford_base32.h"
#include "crypto/hpke.h"
#include "crypto/proof_tags.h"
#include "crypto/recovery_key.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"
#include "thrown_message.h"

namespace {

class RecoveryTest : public DevicesTest {
protected:
    // The message is sent before the laptop registers, so the laptop can read it only by obtaining
    // the account's earlier keys. The refresh matters as well: recovery needs a device that knows
    // its registration.
    void SetUp() override {
        recoveryKey = activated(alice);
        message = send(alice, conversationId, QStringLiteral("avant"));
        refresh(laptop);
    }

    bool recover(TestAccount &device, const QString &key) {
        return runTask(device.e2ee->recover(key, platform));
    }

    // Members are initialised in the order of their declaration, and before SetUp runs: laptop
    // needs alice, and conversationId needs both alice and bob. Keep this order when adding
    // members.
    TestAccount &alice = newAccount(QStringLiteral("alice"));
    TestAccount &bob = account(QStringLiteral("bob"));
    TestAccount &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    qint64 conversationId = conversation({&alice, &bob});
    QString recoveryKey;
    Message message;
};

TEST_F(RecoveryTest, TheRecoveryKeyRestoresTheKeysOnAWaitingDevice) {
    // Well formed but made from another secret, so it gets past the parsing that stops the first
    // text and fails on the backup itself.
    const auto otherKey = formatBase32(newRecoverySecret());
    EXPECT_FALSE(recover(laptop, QStringLiteral("pas une clé")));
    EXPECT_FALSE(recover(laptop, otherKey));
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);

    // The key may be typed in lower case.
    EXPECT_TRUE(recover(laptop, recoveryKey.toLower()));
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::ready);
    EXPECT_FALSE(laptop.e2ee->pairCode());
    EXPECT_EQ(open(laptop, message), textPayload(QStringLiteral("avant")));

    // The laptop approved itself: nothing waits on the first device.
    refresh(alice);
    EXPECT_TRUE(alice.e2ee->pendingDevices().isEmpty());
    EXPECT_TRUE(alice.e2ee->unsignedDevices().empty());
}

// A new device's refreshes and its recovery, started together as the
// session start and the set-up screen do, take their turns: the device
// registers once and keeps the recovered keys.
TEST_F(RecoveryTest, OverlappingRefreshesKeepTheRecoveredKeys) {
    TestAccount &phone = otherDevice(alice, QStringLiteral("alice-phone"));
    // Filters on the method as well as the path, so that only registrations count. The tests
    // compare with an earlier count because the fixture's own devices have registered already.
    const auto registrations = [&] {
        return std::count_if(service.requests().begin(), service.requests().end(), [](const ServiceRequest &request) {
            return request.method == "POST" && request.path == u"/api/e2ee/devices";
        });
    };
    const auto before = registrations();
    // A QCoro task starts running when it is created, so all four are under way before the first
    // runTask waits for any of them. Awaiting each call in turn would test no overlap at all.
    QCoro::Task<> first = phone.e2ee->refresh(platform);
    QCoro::Task<> second = phone.e2ee->refresh(platform);
    QCoro::Task<bool> recovery = phone.e2ee->recover(recoveryKey, platform);
    QCoro::Task<> third = phone.e2ee->refresh(platform);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_TRUE(runTask(std::move(recovery)));
    runTask(std::move(third));
    // Two registrations would leave the account with an extra device, and the recovered keys could
    // end up beside the wrong id.
    EXPECT_EQ(registrations() - before, 1);
    EXPECT_EQ(phone.e2ee->status(), E2EEStatus::ready);
    EXPECT_EQ(open(phone, message), textPayload(QStringLiteral("avant")));
}

TEST_F(RecoveryTest, ABackupWhoseTagDoesNotMatchIsNotTaken) {
    // The recovery key still opens this backup. Only the proof is wrong, which is why an exception
    // is expected and not false.
    stored(alice).recovery->tag = QByteArray(32, 't');
    EXPECT_THROW(recover(laptop, recoveryKey), UnprovenKeysException);
    EXPECT_TRUE(laptop.e2ee->unproven());
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);
    EXPECT_EQ(open(laptop, message), std::nullopt);
    // Recovery has to stop before the device signs itself into the account.
    EXPECT_FALSE(listedOf(alice, laptop).isSigned);
}

TEST_F(RecoveryTest, AnOlderKeyWithoutTagIsTrustedOnlyForAKnownIdentity) {
    // An older recovery key: no marker, no tag; its backup sealed as such a
    // device would have sealed it.
    const auto secret = QByteArray(3, '\0') + secureRandomBytes(17);
    const auto secrets = dumpJson(alice.store->read()["secrets"]);
    auto &recovery = *stored(alice).recovery;
    // Sealed to the key pair derived from the secret and bound to the user id, so recover can open
    // it only by deriving the same pair for the same account. The content is alice's real secrets.
    recovery.backup = hpkeSeal(deriveKeyPair(secret).publicKey(), backupInfo(alice.userId), secrets);
    recovery.tag.reset();

    // A device that never knew an account key adopts it.
    EXPECT_TRUE(recover(laptop, formatBase32(secret)));
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::ready);

    // One that knew another account key refuses it.
    auto &phone = otherDevice(alice, QStringLiteral("alice-phone"));
    // Registers the phone first; otherwise recover would fail for an unknown registration before
    // it looked at the account key.
    refresh(phone);
    auto saved = phone.store->read();
    saved["account"] = toBase64(QByteArray(32, 'k')).toStdString();
    phone.store->write(saved);
    start(phone);
    EXPECT_THROW(recover(phone, formatBase32(secret)), UnprovenKeysException);
}

TEST_F(RecoveryTest, ANewRecoveryKeyReplacesTheOldOne) {
    // The service refuses the wrong password. The laptop below gives the right one and is refused
    // for its own state.
    EXPECT_EQ(apiErrorOf([&] { runTask(alice.e2ee->newRecoveryKey(QStringLiteral("faux"))); }),
              QStringLiteral("invalid_password"));
    EXPECT_EQ(thrownMessage<E2EEStateException>([&] { runTask(laptop.e2ee->newRecoveryKey(password)); }),
              "appareil non approuvé");

    // Makes the current key count as old, so that the change after the replacement can be seen.
    stored(alice).recovery->tag.reset();
    refresh(alice);
    EXPECT_TRUE(alice.e2ee->recoveryOld());
    const auto newKey = runTask(alice.e2ee->newRecoveryKey(password));
    EXPECT_FALSE(alice.e2ee->recoveryOld());  // at once, without a refresh
    EXPECT_NE(newKey, recoveryKey);

    // The backup now belongs to the new key, so the old one no longer opens it.
    EXPECT_FALSE(recover(laptop, recoveryKey));
    EXPECT_TRUE(recover(laptop, newKey));
    EXPECT_EQ(open(laptop, message), textPayload(QStringLiteral("avant")));
}

TEST_F(RecoveryTest, OnlyAKeyThatTheServiceCallsUntaggedIsOld) {
    const QString mePath = QStringLiteral("/api/e2ee/me");
    stored(alice).recovery->tag.reset();
    refresh(alice);
    EXPECT_TRUE(alice.e2ee->recoveryOld());

    // A service that does not say whether the key carries a tag.
    Json me = runTask(alice.client->get(mePath));
    // The real answer says false outright. The test then removes the field, because an absent
    // value must not be read as false.
    ASSERT_EQ(me["identity"]["recovery_tagged"], false);
    me["identity"].erase("recovery_tagged");
    // Replaces the answer to the next request only, here with a success. The stored key still has
    // no tag, so the result below depends on the answer alone.
    service.failNext("GET", mePath, ServiceResponse::json(200, me));
    refresh(alice);
    EXPECT_FALSE(alice.e2ee->recoveryOld());
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::ready);
}

TEST_F(RecoveryTest, APasskeyBackupUnlocksWithItsPrfOutput) {
    const auto credential = QByteArray("credential-1");
    const auto prf = secureRandomBytes(32);
    const auto wrap = alice.e2ee->passkeyWrap(credential, prf);
    EXPECT_EQ(wrap["generation"], 1);
    const auto field = [&wrap](const char *key) {
        return fromBase64(QByteArray::fromStdString(wrap[key].get<std::string>())).value();
    };
    // The account's identity signs the wrapping key together with the user id and the credential,
    // so a wrap cannot be moved to another account or passkey.
    EXPECT_TRUE(verifySignature(*published(alice).identityPub,
                                passkeySigInput(alice.userId, credential, field("wrap_pub")), field("wrap_sig")));
    EXPECT_EQ(thrownMessage<E2EEStateException>([&] { laptop.e2ee->passkeyWrap(credential, prf); }),
              "appareil non approuvé");

    const auto unlock = [&](const QByteArray &secret, std::optional<QByteArray> tag) {
        return runTask(laptop.e2ee->unlockWithPasskey(credential, secret, field("backup"), tag, platform));
    };
    // A wrong secret answers false, while the right secret without proof throws. Both cases have
    // to come before the success, because the laptop must still be waiting for them.
    EXPECT_FALSE(unlock(secureRandomBytes(32), field("identity_tag")));
    EXPECT_THROW(unlock(prf, std::nullopt), UnprovenKeysException);
    EXPECT_TRUE(laptop.e2ee->unproven());
    EXPECT_TRUE(unlock(prf, field("identity_tag")));
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::ready);
    EXPECT_FALSE(laptop.e2ee->unproven());
    EXPECT_EQ(open(laptop, message), textPayload(QStringLiteral("avant")));
}

TEST_F(RecoveryTest, AdoptionNeedsTheServiceToListThisDeviceWithItsKeys) {
    // A device that never refreshed does not know its registration.
    auto &phone = otherDevice(alice, QStringLiteral("alice-phone"));
    // The recovery key is right, so only the missing registration can stop the phone.
    EXPECT_EQ(thrownMessage<E2EEStateException>([&] { recover(phone, recoveryKey); }), "appareil non déclaré");

    // The service lists the laptop with another signing key than its own.
    auto &listed = published(alice).devices;
    std::ranges::find(listed, *laptop.e2ee->deviceId(), &E2EEDirectory::Device::id)->signPub =
        SigningKey::generate().publicKey();
    // The laptop has to fetch the altered list before recover can notice the foreign key.
    refresh(laptop);
    EXPECT_EQ(thrownMessage<E2EEStateException>([&] { recover(laptop, recoveryKey); }),
              "clés de l'appareil remplacées par le serveur");
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);
    EXPECT_FALSE(listedOf(alice, laptop).isSigned);
}

TEST_F(RecoveryTest, AResetMakesTheNextGenerationAndOtherDevicesMustBeApprovedAgain) {
    // The laptop must be ready before the reset, or its later return to waiting would prove
    // nothing.
    pair(alice, laptop);
    EXPECT_EQ(apiErrorOf([&] { runTask(alice.e2ee->startReset(QStringLiteral("faux"))); }),
              QStringLiteral("invalid_password"));
    const auto [challenge, method] = runTask(alice.e2ee->startReset(password));
    EXPECT_EQ(method, QStringLiteral("email"));

    const auto identityBefore = published(alice).identityPub;
    const Json secretsBefore = alice.store->read()["secrets"];
    // While the service has not yet answered the refused reset, another change
    // writes the state: the keys it was refused must not reach the disk.
    TestAccount &carol = account(QStringLiteral("carol"));
    // Holds the answer back for 300 ms, which leaves time for another write while the reset is
    // still undecided.
    service.delayNext("POST", QStringLiteral("/api/e2ee/identity"), std::chrono::milliseconds(300));
    auto refused = alice.e2ee->activate(platform, true, challenge, QStringLiteral("000000x"));
    // Waits until the request has reached the service. From then on the new keys are in use but
    // not yet confirmed, which is the moment when a write to the store could leak them.
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(QStringLiteral("/api/e2ee/identity")).empty(); }));
    runTask(alice.e2ee->checkPeer(carol.userId));
    EXPECT_EQ(apiErrorOf([&] { runTask(std::move(refused)); }), QStringLiteral("invalid_reset_code"));
    EXPECT_EQ(alice.store->read()["secrets"], secretsBefore);
    EXPECT_EQ(published(alice).identityPub, identityBefore);
    EXPECT_EQ(open(alice, message), textPayload(QStringLiteral("avant")));  // the previous keys are back
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::ready);

    // Takes the code from the service's records, since no mail is read here. The refused attempt
    // has not used up the challenge.
    const auto code = stored(alice).resetCodes.at(challenge);
    const auto newKey = runTask(alice.e2ee->activate(platform, true, challenge, code));
    EXPECT_NE(newKey, recoveryKey);
    EXPECT_EQ(publishedGeneration(alice), 2);
    EXPECT_NE(published(alice).identityPub, identityBefore);
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::ready);
    const Json saved = alice.store->read();
    // A rotation keeps the earlier user keys, but a reset drops them: only generation 2 remains in
    // the store.
    EXPECT_EQ(saved["secrets"]["user_keys"].size(), 1u);
    EXPECT_EQ(saved["secrets"]["user_keys"][0]["generation"], 2);
    EXPECT_EQ(saved["ck"], Json::object());

    refresh(laptop);
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);
    // The laptop records on disk that the account's identity was replaced, so this is still known
    // after a restart.
    EXPECT_TRUE(laptop.store->read().value("replaced", false));
}

} // namespace
