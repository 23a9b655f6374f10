#include "devices_fixture.h"

#include "crypto/secure_random.h"

namespace {

const QString userKeysPath = QStringLiteral("/api/e2ee/user-keys");

class UserKeyTest : public DevicesTest {
protected:
    void SetUp() override {
        activated(alice);
        pair(alice, laptop);
    }

    // Another device of the account, approved and then revoked from the first one:
    // the service then asks for a new user key.
    void revokeAThirdDevice() {
        auto &tablet = otherDevice(alice, QStringLiteral("alice-tablet"));
        pair(alice, tablet);
        runTask(alice.e2ee->revoke(listedOf(alice, tablet)));
        ASSERT_TRUE(stored(alice).rotateUserKey);
    }

    // Lets work that nobody awaits (a rotation started by a refresh) run to its end.
    static void settle() { runEventsFor(std::chrono::milliseconds(200)); }

    TestAccount &alice = newAccount(QStringLiteral("alice"));
    TestAccount &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    TestAccount &bob = account(QStringLiteral("bob"));
};

TEST_F(UserKeyTest, ARotationWhileADeviceIsOfflineReachesItAtItsNextRefresh) {
    revokeAThirdDevice();
    refresh(alice);
    ASSERT_TRUE(waitUntil([&] { return alice.store->read()["secrets"]["user_keys"].size() == 2; }));
    EXPECT_EQ(publishedGeneration(alice), 2);
    EXPECT_FALSE(stored(alice).rotateUserKey);

    // One bundle for each approved device, none for the revoked one.
    const Json body = service.requestsTo(userKeysPath).back().json();
    EXPECT_EQ(body["user_key"]["generation"], 2);
    EXPECT_EQ(body["bundles"].size(), 2u);
    EXPECT_TRUE(body.contains("backup"));

    // A new conversation is wrapped for generation 2; the laptop, offline
    // meanwhile, opens it after taking the new key from its bundle.
    const auto id = conversation({&alice, &bob});
    const auto message = send(alice, id, QStringLiteral("nouvelle clé"));
    EXPECT_EQ(wrapsFor(id, 1, alice.userId)[0]["generation"], 2);
    refresh(laptop);
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::ready);
    EXPECT_EQ(laptop.store->read()["secrets"]["user_keys"].size(), 2u);
    EXPECT_EQ(open(laptop, message), textPayload(QStringLiteral("nouvelle clé")));
}

TEST_F(UserKeyTest, RotationsRunOneAtATime) {
    revokeAThirdDevice();
    // While the first rotation waits for its answer, a second request must not start another.
    service.delayNext("POST", userKeysPath, std::chrono::milliseconds(150));
    auto twoRefreshes = [&]() -> QCoro::Task<> {
        auto first = alice.e2ee->refresh(platform);
        auto second = alice.e2ee->refresh(platform);
        co_await std::move(first);
        co_await std::move(second);
    };
    runTask(twoRefreshes());
    // The new key is kept once the rotation has ended; a second one would have asked by then.
    ASSERT_TRUE(waitUntil([&] { return alice.store->read()["secrets"]["user_keys"].size() == 2; }));
    EXPECT_EQ(publishedGeneration(alice), 2);
    settle();
    EXPECT_EQ(service.requestsTo(userKeysPath).size(), 1u);
    EXPECT_EQ(alice.store->read()["secrets"]["user_keys"].size(), 2u);
}

TEST_F(UserKeyTest, AConflictWithAnotherDevicesRotationFailsTheRotation) {
    revokeAThirdDevice();
    service.failNext("POST", userKeysPath, ServiceResponse::error(409, QStringLiteral("user_key_conflict")));
    refresh(alice);
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo(userKeysPath).size() == 1; }));
    EXPECT_EQ(publishedGeneration(alice), 1);
    EXPECT_EQ(alice.store->read()["secrets"]["user_keys"].size(), 1u);

    // The next refresh tries again.
    refresh(alice);
    ASSERT_TRUE(waitUntil([&] { return publishedGeneration(alice) == 2; }));
}

TEST_F(UserKeyTest, ARecoveryKeyThatTheIdentityDidNotSignBlocksTheRotation) {
    revokeAThirdDevice();
    stored(alice).recovery->signature = QByteArray(64, 'r');
    refresh(alice);
    EXPECT_TRUE(alice.e2ee->recoveryRejected());
    settle();
    EXPECT_EQ(service.requestsTo(userKeysPath).size(), 0u);
    EXPECT_EQ(publishedGeneration(alice), 1);

    // A new recovery key lifts the block and starts the rotation that the service asks for.
    runTask(alice.e2ee->newRecoveryKey(password));
    EXPECT_FALSE(alice.e2ee->recoveryRejected());
    ASSERT_TRUE(waitUntil([&] { return publishedGeneration(alice) == 2; }));
}

TEST_F(UserKeyTest, PasskeyBackupsFollowTheNewKeyWhenTheirWrapIsSigned) {
    const auto prf = secureRandomBytes(32);
    const auto wrap = alice.e2ee->passkeyWrap("credential-1", prf);
    const auto bytes = [&wrap](const char *key) {
        return QByteArray::fromBase64(QByteArray::fromStdString(wrap[key].get<std::string>()));
    };
    auto &passkeys = stored(alice).passkeys;
    passkeys.push_back({1, "credential-1", bytes("wrap_pub"), bytes("wrap_sig"), bytes("backup")});
    passkeys.push_back({2, "credential-2", bytes("wrap_pub"), QByteArray(64, 'x'), bytes("backup")});
    revokeAThirdDevice();
    refresh(alice);
    ASSERT_TRUE(waitUntil([&] { return publishedGeneration(alice) == 2; }));
    EXPECT_EQ(alice.e2ee->passkeys().size(), 2);

    const Json body = service.requestsTo(userKeysPath).back().json();
    ASSERT_EQ(body["passkey_backups"].size(), 1u);
    EXPECT_EQ(body["passkey_backups"][0]["id"], 1);

    // The renewed backup unlocks a new device with both generations.
    auto &phone = otherDevice(alice, QStringLiteral("alice-phone"));
    refresh(phone);
    EXPECT_TRUE(runTask(phone.e2ee->unlockWithPasskey("credential-1", prf, *passkeys[0].backup, bytes("identity_tag"),
                                                      platform)));
    EXPECT_EQ(phone.store->read()["secrets"]["user_keys"].size(), 2u);
}

} // namespace
