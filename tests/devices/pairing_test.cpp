/*
 * Checks how a further device gets the account's keys: it registers and shows a code, an approved
 * device approves it with that code, and its next refresh takes the bundle left at the service.
 * The tests compare the device's status, its local store and the records of the loopback service.
 * They also edit those records directly, to play a service that alters or loses data. A device
 * notices such an edit only when it refreshes, so the order of edit, refresh and check matters
 * throughout.
 */
#include "devices_fixture.h"

#include "crypto/base64_text.h"
#include "thrown_message.h"

namespace {

// Matches only the end of the path, so approvals add up whichever device they are for.
std::size_t approvals(const LoopbackService &service) {
    return std::ranges::count_if(service.requests(), [](const ServiceRequest &request) {
        return request.path.endsWith(QStringLiteral("/approve"));
    });
}

TEST_F(DevicesTest, ANewDeviceApprovedWithItsCodeReadsEarlierEpochs) {
    auto &alice = newAccount(QStringLiteral("alice"));
    refresh(alice);
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::notActivated);
    const auto recoveryKey = runTask(alice.e2ee->activate(platform));
    // Eight groups of four characters and seven separators, 39 in all.
    EXPECT_EQ(recoveryKey.size(), 8 * 4 + 7);
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::ready);
    ASSERT_TRUE(alice.e2ee->deviceId());
    EXPECT_FALSE(alice.e2ee->pairCode());

    auto &bob = account(QStringLiteral("bob"));
    const auto id = conversation({&alice, &bob});
    const auto before = send(alice, id, QStringLiteral("avant"));

    auto &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    refresh(laptop);
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);
    const auto code = laptop.e2ee->pairCode();
    ASSERT_TRUE(code);
    // Four groups of four characters and three dashes, 19 in all.
    EXPECT_EQ(code->size(), 4 * 4 + 3);
    EXPECT_EQ(open(laptop, before), std::nullopt);  // no keys yet

    // The approving device lists the laptop, never itself.
    refresh(alice);
    const auto pending = alice.e2ee->pendingDevices();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].id, laptop.e2ee->deviceId());
    EXPECT_EQ(pending[0].platform, platform);
    EXPECT_EQ(pending[0].name, QStringLiteral("Linux"));

    // Typed by hand: lower case, spaces instead of dashes.
    const auto typed = code->toLower().replace(QLatin1Char('-'), QLatin1Char(' '));
    runTask(alice.e2ee->approve(pending[0], typed));
    refresh(laptop);
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::ready);
    EXPECT_FALSE(laptop.e2ee->pairCode());
    EXPECT_FALSE(laptop.e2ee->unproven());
    EXPECT_EQ(open(laptop, before), textPayload(QStringLiteral("avant")));

    // The laptop writes under the same epoch; the others verify its signature.
    const auto reply = send(laptop, id, QStringLiteral("depuis le portable"));
    EXPECT_EQ(reply.e2ee->epoch, 1);
    EXPECT_EQ(open(alice, reply), textPayload(QStringLiteral("depuis le portable")));
    EXPECT_EQ(open(bob, reply), textPayload(QStringLiteral("depuis le portable")));

    refresh(alice);
    EXPECT_TRUE(alice.e2ee->pendingDevices().isEmpty());
    EXPECT_TRUE(alice.e2ee->unsignedDevices().empty());

    // The keys survive a restart of the laptop.
    start(laptop);
    // No refresh comes between the restart and these checks, so the status and the id can only
    // come from the local store.
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::ready);
    EXPECT_EQ(laptop.e2ee->deviceId(), reply.e2ee->deviceId);
}

TEST_F(DevicesTest, AWrongOrUnverifiableCodeSendsNothing) {
    auto &alice = newAccount(QStringLiteral("alice"));
    activated(alice);
    auto &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    refresh(laptop);
    const auto device = pendingOf(alice, laptop);
    const auto code = *laptop.e2ee->pairCode();

    auto otherCode = code;
    // Changes one character and keeps the length: a leading 0 becomes 1 and anything else becomes
    // 0, so the result differs from the real code whatever that code is.
    otherCode[0] = otherCode[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    auto untagged = device;
    // Without the tag the approving device has nothing to check the code against, so even the
    // right code must be refused.
    untagged.pairTag.reset();
    const struct {
        const char *name;
        E2EEDevice device;
        QString code;
    } cases[] = {
        {"another code", device, otherCode},
        {"not a code", device, QStringLiteral("bonjour")},
        {"device without a pair tag", untagged, code},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(runTask(alice.e2ee->approve(c.device, c.code)), WrongPairCodeException);
    }
    // Nothing in this test has approved a device before, so zero shows that each refusal came
    // before a request left the device.
    EXPECT_EQ(approvals(service), 0u);

    // A device that waits for approval may not approve.
    auto &tablet = otherDevice(alice, QStringLiteral("alice-tablet"));
    refresh(tablet);
    // The device and the code are both right here, so the refusal can only come from the tablet's
    // own state.
    EXPECT_EQ(thrownMessage<E2EEStateException>([&] { runTask(tablet.e2ee->approve(device, code)); }),
              "appareil non autorisé");
    EXPECT_EQ(approvals(service), 0u);

    refresh(laptop);
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);
}

TEST_F(DevicesTest, ABundleWithoutThePairingProofIsRefused) {
    auto &alice = newAccount(QStringLiteral("alice"));
    activated(alice);
    auto &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    refresh(laptop);
    // The approval is now stored at the service, but the laptop has not refreshed since. The edits
    // below therefore reach it before it has taken any keys.
    runTask(alice.e2ee->approve(pendingOf(alice, laptop), *laptop.e2ee->pairCode()));

    // The service swaps in a proof made for another code.
    auto &waiting = service.e2eeAccounts().device(*laptop.e2ee->deviceId());
    waiting.identityTag = QByteArray(32, 'x');
    refresh(laptop);
    EXPECT_TRUE(laptop.e2ee->unproven());
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);
    EXPECT_TRUE(laptop.e2ee->pairCode());

    // A missing proof must be treated like a wrong one. The bundle itself stays as it was, so only
    // the proof differs between the two attempts.
    waiting.identityTag.reset();
    refresh(laptop);
    EXPECT_TRUE(laptop.e2ee->unproven());

    // A device that knew the account key takes a bundle of that identity without proof.
    auto saved = laptop.store->read();
    // The store keeps the account's identity key as base64 text. The proof is still missing at the
    // service, so the refresh below can succeed only because of this saved key. The restart makes
    // the device read the edited store.
    saved["account"] = toBase64(*published(alice).identityPub).toStdString();
    laptop.store->write(saved);
    start(laptop);
    refresh(laptop);
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::ready);
    EXPECT_FALSE(laptop.e2ee->unproven());
}

TEST_F(DevicesTest, ABundleThatDoesNotOpenStillUpdatesTheStatusBeforeTheRefreshFails) {
    auto &alice = newAccount(QStringLiteral("alice"));
    activated(alice);
    auto &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    refresh(laptop);
    runTask(alice.e2ee->approve(pendingOf(alice, laptop), *laptop.e2ee->pairCode()));
    // The approval stays in place and only the content of the bundle is spoilt, so the refresh
    // gets as far as opening it.
    service.e2eeAccounts().device(*laptop.e2ee->deviceId()).bundle = QByteArray(120, 'x');

    start(laptop);  // a fresh run: nothing known yet
    int changes = 0;
    laptop.e2ee->onChange = [&changes] { ++changes; };
    EXPECT_ANY_THROW(refresh(laptop));
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);
    // The status has to be announced although the refresh throws, and only once: a listener would
    // otherwise keep showing the state from before the refresh.
    EXPECT_EQ(changes, 1);
    // The callback refers to the local variable changes, while the device lives on until the
    // fixture is torn down. It must be removed before this function returns.
    laptop.e2ee->onChange = nullptr;
}

TEST_F(DevicesTest, RefreshFollowsWhatTheServicePublishes) {
    auto &alice = newAccount(QStringLiteral("alice"));
    activated(alice);
    auto &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    pair(alice, laptop);
    refresh(alice);
    EXPECT_FALSE(alice.e2ee->recoveryRejected());
    EXPECT_FALSE(alice.e2ee->recoveryOld());

    // A device whose approval does not verify is listed as unsigned.
    auto &listed = published(alice).devices;
    // Kept to put the signature back later, so no device may be added to or removed from the list
    // until then.
    const auto laptopEntry = std::ranges::find(listed, *laptop.e2ee->deviceId(), &E2EEDirectory::Device::id);
    const auto signature = laptopEntry->signature;
    laptopEntry->signature = QByteArray(64, 's');
    // A recovery key that the identity did not sign, and one of the older form without a tag.
    auto &recovery = *stored(alice).recovery;
    const auto recoverySignature = recovery.signature;
    recovery.signature = QByteArray(64, 'r');
    recovery.tag.reset();
    refresh(alice);
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::ready);
    EXPECT_EQ(alice.e2ee->unsignedDevices(), std::set<qint64>{*laptop.e2ee->deviceId()});
    EXPECT_TRUE(alice.e2ee->recoveryRejected());
    EXPECT_TRUE(alice.e2ee->recoveryOld());
    laptopEntry->signature = signature;
    // Only the two signatures come back. The tag stays empty, so the checks that follow look at
    // recoveryRejected() and not at recoveryOld().
    recovery.signature = recoverySignature;

    // The service no longer publishes the identity that this device accepted.
    const auto identity = published(alice).identityPub;
    published(alice).identityPub.reset();
    refresh(alice);
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::waitingApproval);
    // Both signatures were valid again before this refresh, so a missing identity must not by
    // itself report a rejected recovery key or unsigned devices.
    EXPECT_FALSE(alice.e2ee->recoveryRejected());
    EXPECT_TRUE(alice.e2ee->unsignedDevices().empty());
    published(alice).identityPub = identity;
    refresh(alice);
    // Publishing the same identity again is enough, without a new approval or activation: the
    // device kept its keys while it was waiting.
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::ready);

    // The service lost the laptop's registration: it registers again with new
    // keys and forgets the account's keys until it is approved again.
    const auto oldDevice = *laptop.e2ee->deviceId();
    // The id was copied first because the laptop's own id changes at its next refresh. Erasing the
    // entry also ends the use of laptopEntry, which must not be touched from here on.
    std::erase_if(listed, [oldDevice](const auto &device) { return device.id == oldDevice; });
    // Drops the registrations made earlier in the test, so that exactly one is expected below.
    service.clearRequests();
    refresh(laptop);
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::waitingApproval);
    EXPECT_NE(laptop.e2ee->deviceId(), oldDevice);
    EXPECT_TRUE(laptop.e2ee->pairCode());
    const auto registrations = service.requestsTo(QStringLiteral("/api/e2ee/devices"));
    ASSERT_EQ(registrations.size(), 1u);
    const Json body = registrations[0].json();
    EXPECT_EQ(body["name"], "Linux");
    EXPECT_EQ(body["platform"], "linux");
    EXPECT_TRUE(body.contains("pair_tag"));
    // The old keys must leave the disk too, or a restart could bring them back without an
    // approval.
    EXPECT_FALSE(laptop.store->read().contains("secrets"));
    pair(alice, laptop);
    EXPECT_EQ(laptop.e2ee->status(), E2EEStatus::ready);
}

TEST_F(DevicesTest, RevokingADeviceStopsItFromOpeningNewEpochs) {
    auto &alice = newAccount(QStringLiteral("alice"));
    activated(alice);
    auto &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    pair(alice, laptop);
    auto &bob = account(QStringLiteral("bob"));

    // listedOf refreshes alice first, so the entry handed to revoke is the one that the service
    // lists now.
    runTask(alice.e2ee->revoke(listedOf(alice, laptop)));
    refresh(alice);  // the service asks for a new user key, which the laptop never gets
    // The refresh starts the rotation without awaiting it, so the test has to wait for its result.
    // The store then holds two user keys, generation 1 for what was written earlier and generation
    // 2 for what follows.
    ASSERT_TRUE(waitUntil([&] { return alice.store->read()["secrets"]["user_keys"].size() == 2; }));
    EXPECT_EQ(publishedGeneration(alice), 2);
    // A revoked device stays in the list and is only marked, so code that walks devices() has to
    // look at the flag.
    EXPECT_TRUE(std::ranges::find(alice.e2ee->devices(), *laptop.e2ee->deviceId(), &E2EEDevice::id)->revoked);

    // The conversation is created after the rotation, so its first epoch is already closed to the
    // laptop.
    const auto id = conversation({&alice, &bob});
    const auto after = send(alice, id, QStringLiteral("après"));
    refresh(laptop);
    EXPECT_EQ(open(laptop, after), std::nullopt);
    EXPECT_EQ(open(bob, after), textPayload(QStringLiteral("après")));
    // Nor may it make epochs of its own.
    auto conversationNow = conversationOf(laptop, id);
    // This refusal is an answer of the service, not a check made on the laptop.
    EXPECT_EQ(apiErrorOf([&] { runTask(laptop.e2ee->newEpoch(conversationNow)); }), QStringLiteral("device_not_approved"));
}

} // namespace
