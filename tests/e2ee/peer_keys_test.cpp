/*
 * Checks how the encryption service fetches, caches, pins and judges the keys of other users.
 * peers() asks for them in batches and holds back what the user's identity did not sign, while
 * checkPeer() also compares the identity with the pinned one and with the verification marks. The
 * tests steer this by changing what the loopback service publishes, by replacing its next answer,
 * and by moving the fake clock. The outcome is read from the result, from the list of changed
 * peers and from the saved document.
 */
#include "e2ee_fixture.h"

#include "api/json_read.h"
#include "crypto/base64_text.h"
#include "crypto/signed_inputs.h"
#include "e2ee_routes.h"
#include "run_task.h"


namespace {

const QString usersPath = QStringLiteral("/api/e2ee/users");

// The text form that the saved document uses, both for pins and for the key named in a mark.
QString keyText(const SigningKey &key) { return QString::fromLatin1(toBase64(key.publicKey())); }

class PeerKeysTest : public E2EETest {
protected:
    std::map<qint64, PeerKeys> peersOf(TestAccount &viewer, const QList<qint64> &ids, bool fresh = false) {
        return runTask(viewer.e2ee->peers(ids, fresh));
    }
    PeerCheck check(TestAccount &viewer, const TestAccount &peer) { return runTask(viewer.e2ee->checkPeer(peer.userId)); }

    // Restarts the account with verification marks in its saved state.
    void restartWithMarks(TestAccount &account, const Json &marks) {
        // Takes the saved state as it is and swaps the marks alone, so pins and changes survive.
        // Fetched keys are not part of it: after the restart the next check has to ask the service
        // again.
        Json saved = account.store->read();
        saved["marks"] = marks;
        account.store->write(saved);
        start(account);
    }
};

TEST_F(PeerKeysTest, FetchesInBatchesOf100AndKeepsKeysForTenMinutes) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    // Bob stands in the list twice and 249 unknown users follow, 251 entries in all. Duplicates
    // are dropped before batching, which leaves 250 ids and batches of 100, 100 and 50.
    QList<qint64> ids{bob.userId, bob.userId};
    for (qint64 unknown = 1000; unknown < 1249; ++unknown)
        ids.append(unknown);

    const auto found = peersOf(alice, ids);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(bob.userId).identity, bob.identity->publicKey());
    const auto requests = service.requestsTo(usersPath);
    ASSERT_EQ(requests.size(), 3u);
    std::vector<qsizetype> batchSizes;
    for (const auto &request : requests)
        batchSizes.push_back(request.queryValue(QStringLiteral("ids")).split(QLatin1Char(',')).size());
    EXPECT_EQ(batchSizes, (std::vector<qsizetype>{100, 100, 50}));

    service.clearRequests();
    const QList<qint64> onlyBob{bob.userId};
    // One second short of ten minutes the cached keys still serve, so no request is made.
    clock.advance(std::chrono::minutes(9) + std::chrono::seconds(59));
    EXPECT_EQ(peersOf(alice, onlyBob).size(), 1u);
    EXPECT_EQ(requestsTo(usersPath), 0u);
    // Asking for fresh keys goes past the cache and starts a new ten minutes from here.
    EXPECT_EQ(peersOf(alice, onlyBob, true).size(), 1u);
    EXPECT_EQ(requestsTo(usersPath), 1u);
    // Exactly ten minutes after that fetch the keys count as expired: the limit itself is outside
    // the period.
    clock.advance(std::chrono::minutes(10));
    peersOf(alice, onlyBob);
    EXPECT_EQ(requestsTo(usersPath), 2u);

    // Keys that the service no longer lists are dropped from the cache.
    service.e2eeKeys().account(bob.userId).identityPub.reset();
    EXPECT_TRUE(peersOf(alice, onlyBob, true).empty());
    // That a user has no keys is not remembered, so this call makes a request of its own even
    // without asking for fresh keys.
    EXPECT_TRUE(peersOf(alice, onlyBob).empty());
    EXPECT_EQ(requestsTo(usersPath), 4u);
}

TEST_F(PeerKeysTest, AFirstSightIsPinnedAndBothSidesShowOneSafetyNumber) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    const auto first = check(alice, bob);
    EXPECT_EQ(first.result, PeerCheckResult::firstSeen);
    EXPECT_EQ(check(alice, bob).result, PeerCheckResult::ok);
    ASSERT_TRUE(first.safetyNumber);
    // The number does not depend on which side computes it, so two users can compare what they
    // see.
    EXPECT_EQ(first.safetyNumber, check(bob, alice).safetyNumber);
    EXPECT_EQ(alice.store->read()["pinned"][std::to_string(bob.userId)], keyText(*bob.identity).toStdString());

    auto &carol = account("carol", false);
    EXPECT_EQ(check(alice, carol).result, PeerCheckResult::noKeys);
    EXPECT_EQ(check(carol, alice).result, PeerCheckResult::noKeys);  // carol holds no identity key
}

TEST_F(PeerKeysTest, AChangedKeyIsRecordedAndNoLongerVerified) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    // The mark names Bob's present key before any pin exists. The first sight then agrees with it,
    // so he counts as verified and no change is reported.
    restartWithMarks(alice, {{std::to_string(bob.userId), {{"k", keyText(*bob.identity).toStdString()}, {"on", true}, {"t", 5}}}});
    int changes = 0;
    alice.e2ee->onChange = [&changes] { ++changes; };
    EXPECT_EQ(check(alice, bob).result, PeerCheckResult::firstSeen);
    EXPECT_TRUE(alice.e2ee->isVerified(bob.userId));
    EXPECT_EQ(changes, 0);

    // The keys fetched by the last check are only 30 s old, so noticing the new identity shows
    // that checkPeer() does not settle for the cache.
    clock.advance(std::chrono::seconds(30));
    replaceIdentity(bob);
    const auto afterChange = check(alice, bob);
    EXPECT_EQ(afterChange.result, PeerCheckResult::changed);
    EXPECT_FALSE(alice.e2ee->isVerified(bob.userId));
    EXPECT_TRUE(alice.e2ee->changed().contains(bob.userId));
    EXPECT_EQ(alice.e2ee->keyChanges().at(bob.userId), QList<qint64>{clock.now().toMSecsSinceEpoch()});
    EXPECT_EQ(changes, 1);
    const Json saved = alice.store->read();
    // The pin moves to the new key at once, so later checks compare with that one; the entry in
    // changed is what still tells of the replacement.
    EXPECT_EQ(saved["pinned"][std::to_string(bob.userId)], keyText(*bob.identity).toStdString());
    EXPECT_EQ(saved["changed"], Json::array({bob.userId}));

    // Only the last 20 changes are kept.
    for (int change = 0; change < 20; ++change) {
        clock.advance(std::chrono::milliseconds(1));
        replaceIdentity(bob);
        check(alice, bob);
    }
    const auto &history = alice.e2ee->keyChanges().at(bob.userId);
    EXPECT_EQ(history.size(), 20);
    EXPECT_EQ(history.last(), clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(history.first(), clock.now().toMSecsSinceEpoch() - 19);
}

TEST_F(PeerKeysTest, AMarkForTheNewKeyOrForAnotherKeyDecidesWhetherThePeerChanged) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &carol = account("carol");
    // Pins Bob's old key, so that the new one differs from the pin and not just from nothing.
    check(alice, bob);
    replaceIdentity(bob);
    // Bob's new key was verified on another device before this one saw it.
    restartWithMarks(alice, {{std::to_string(bob.userId), {{"k", keyText(*bob.identity).toStdString()}, {"on", true}, {"t", 9}}},
                             {std::to_string(carol.userId), {{"k", "QUFBQQ=="}, {"on", true}, {"t", 9}}}});
    check(alice, bob);
    // The mark already vouches for the new key, so Bob is not listed as changed and counts as
    // verified. The replacement still goes into his history.
    EXPECT_FALSE(alice.e2ee->changed().contains(bob.userId));
    EXPECT_TRUE(alice.e2ee->isVerified(bob.userId));
    EXPECT_EQ(alice.e2ee->keyChanges().at(bob.userId).size(), 1);

    // Carol is seen for the first time, but a mark names another key.
    EXPECT_EQ(check(alice, carol).result, PeerCheckResult::changed);
    EXPECT_FALSE(alice.e2ee->isVerified(carol.userId));
}

TEST_F(PeerKeysTest, KeysThatTheIdentityDidNotSignAreWithheld) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &published = service.e2eeKeys().account(bob.userId);
    const auto strangerSigning = SigningKey::generate();
    // A device without a signature is merely not approved: it is left out and does not count as an
    // invalid signature.
    const auto unapproved = service.e2eeKeys().addDevice(bob.userId, AgreementKey::generate().publicKey(),
                                                         SigningKey::generate().publicKey(), std::nullopt);
    // Signed by a stranger's key, and over another encryption key than the one published. It lands
    // among the former devices and is the one invalid signature counted below.
    const auto badlySigned = service.e2eeKeys().addDevice(
        bob.userId, AgreementKey::generate().publicKey(), strangerSigning.publicKey(),
        strangerSigning.sign(deviceSigInput(bob.userId, QByteArray(32, 'e'), strangerSigning.publicKey())));

    const QList<qint64> onlyBob{bob.userId};
    auto keys = peersOf(alice, onlyBob).at(bob.userId);
    EXPECT_EQ(keys.devices.size(), 1u);
    EXPECT_TRUE(keys.devices.contains(bob.deviceId));
    EXPECT_FALSE(keys.formerDevices.contains(unapproved));
    EXPECT_EQ(keys.formerDevices, std::set<qint64>{badlySigned});
    EXPECT_EQ(keys.invalidSignatures, 1);
    EXPECT_EQ(check(alice, bob).result, PeerCheckResult::invalid);

    // A user key whose signature fails is not accepted.
    service.e2eeKeys().account(bob.userId).devices.pop_back();
    published.userKey->signature = strangerSigning.sign("x");
    keys = peersOf(alice, onlyBob, true).at(bob.userId);
    EXPECT_EQ(keys.userKey, std::nullopt);
    // The generation goes with the refused key, since the same signature covers both.
    EXPECT_EQ(keys.generation, std::nullopt);
    EXPECT_EQ(check(alice, bob).result, PeerCheckResult::invalid);

    // A valid user key without any accepted device.
    published.userKey->signature = bob.identity->sign(userKeySigInput(bob.userId, 1, published.userKey->publicKey));
    published.devices.clear();
    EXPECT_EQ(check(alice, bob).result, PeerCheckResult::invalid);
    // A device is listed again but carries no signature, so there is still none to accept.
    published.devices.push_back(E2EEDirectory::Device{.id = 50, .encPub = QByteArray(32, 'e'), .signPub = QByteArray(32, 's')});
    EXPECT_EQ(check(alice, bob).result, PeerCheckResult::invalid);
}

TEST_F(PeerKeysTest, AMalformedEntryFailsTheFetch) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    const QList<qint64> onlyBob{bob.userId};
    // The entry has a user and an empty device list but lacks the rest, and the fetch throws
    // instead of skipping it.
    service.failNext("GET", usersPath,
                     ServiceResponse::json(200, Json::array({{{"user_id", bob.userId}, {"devices", Json::array()}}})));
    EXPECT_THROW(peersOf(alice, onlyBob), FormatException);
    EXPECT_TRUE(alice.store->read()["pinned"].empty());
}

TEST_F(PeerKeysTest, TheIdentityIsPinnedBeforeAMalformedDeviceFailsTheFetch) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    const QList<qint64> onlyBob{bob.userId};
    // Bob's entry as the service publishes it, its first device lacking one field.
    const auto bobWithout = [&](const char *field) {
        const ApiClient::Query query{{QStringLiteral("ids"), QString::number(bob.userId)}};
        // Uses the plain REST client, so Alice's encryption service sees nothing of it. The call
        // is finished before failNext() takes its result, so this request gets the real answer.
        Json answer = runTask(alice.client->get(usersPath, query));
        answer[0]["devices"][0].erase(field);
        return ServiceResponse::json(200, answer);
    };
    const auto savedPin = [&] {
        Json saved = alice.store->read();
        const Json &pinned = saved["pinned"];
        // Gives null while there is no pin, which lets the waits below keep asking.
        return pinned.is_object() ? pinned.value(std::to_string(bob.userId), Json()) : Json();
    };

    // First sight.
    service.failNext("GET", usersPath, bobWithout("sign_pub"));
    EXPECT_THROW(peersOf(alice, onlyBob), FormatException);
    // Waits because the pin may reach the store only after the failed fetch has returned.
    EXPECT_TRUE(waitUntil([&] { return savedPin() == keyText(*bob.identity).toStdString(); }));
    EXPECT_TRUE(alice.e2ee->changed().empty());

    // A changed identity.
    replaceIdentity(bob);
    service.failNext("GET", usersPath, bobWithout("enc_pub"));
    EXPECT_THROW(peersOf(alice, onlyBob, true), FormatException);
    // The change is noted although the fetch failed, and noted once. Otherwise a broken device
    // entry could hide a replaced identity.
    EXPECT_TRUE(alice.e2ee->changed().contains(bob.userId));
    EXPECT_EQ(alice.e2ee->keyChanges().at(bob.userId).size(), 1);
    EXPECT_TRUE(waitUntil([&] { return savedPin() == keyText(*bob.identity).toStdString(); }));
}

TEST_F(PeerKeysTest, ThisAccountsOwnEntryIsIgnoredWhenItsIdentityIsNotTheAcceptedOne) {
    auto &alice = account("alice");
    const QList<qint64> self{alice.userId};
    EXPECT_EQ(peersOf(alice, self).size(), 1u);
    replaceIdentity(alice);
    // Only the published identity was replaced; the running service still holds the old one and so
    // drops the entry. The keys are asked for fresh, as the entry accepted above would otherwise
    // come from the cache.
    EXPECT_TRUE(peersOf(alice, self, true).empty());
}

} // namespace
