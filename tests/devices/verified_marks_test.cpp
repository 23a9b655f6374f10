/*
 * Checks the marks that say a contact's key was verified, first as plain functions, then between
 * two devices of one account and a service. The first tests cover the padded text that holds the
 * marks and the merge of two sets. The later ones follow a mark from markVerified() into the local
 * store, then through syncVerified(), which gets the account's blob, merges it and puts the result
 * when the service lacks something. A version number on the service and a dirty flag in the store
 * tie the runs together, so most tests end with a sync() before they look at either.
 */
#include "devices_fixture.h"

#include "crypto/base64_text.h"
#include "crypto/secure_random.h"
#include "crypto/verified_marks.h"

namespace {

const QString verifiedPath = QStringLiteral("/api/e2ee/verified");

TEST(VerifiedBlobTest, PlaintextIsPaddedToWholeKibibytes) {
    EXPECT_EQ(verifiedBlobPlaintext(Json::object()).size(), 1024);
    // Builds a blob with one mark whose key has the given length; one more letter adds exactly one
    // byte to the JSON.
    const auto withKey = [](qsizetype keyLength) {
        const VerifiedMark mark{.k = QString(keyLength, QLatin1Char('k')), .on = true, .t = 1};
        return verifiedBlobPlaintext(Json{{"7", mark.toJson()}});
    };
    // The same document with an empty key gives the fixed cost. If it took 60 bytes, a key of 964
    // letters would fill the first block exactly.
    const auto bare = dumpJson(Json{{"v", 1}, {"contacts", {{"7", VerifiedMark{.on = true, .t = 1}.toJson()}}}});
    const auto exact = 1024 - bare.size();
    EXPECT_EQ(withKey(exact).size(), 1024);
    // A full block gets no padding and no extra block; a single byte more starts the second one,
    // hence 2048.
    EXPECT_FALSE(withKey(exact).endsWith(' '));
    EXPECT_EQ(withKey(exact + 1).size(), 2048);

    const auto read = readVerifiedBlob(withKey(3));
    EXPECT_EQ(read.at(7), (VerifiedMark{.k = QStringLiteral("kkk"), .on = true, .t = 1}));
}

// The higher t wins whatever key it names. At equal t the mark that is off wins, so a withdrawal
// cannot be undone by the decision it was made against.
TEST(VerifiedBlobTest, MergeTakesTheLaterDecisionAndWithdrawalWinsATie) {
    const VerifiedMark onA5{.k = QStringLiteral("A"), .on = true, .t = 5};
    const VerifiedMark offA5{.k = QStringLiteral("A"), .on = false, .t = 5};
    const VerifiedMark onB9{.k = QStringLiteral("B"), .on = true, .t = 9};
    const struct {
        const char *name;
        VerifiedMarks local;
        VerifiedMarks remote;
        VerifiedMarks merged;
        // Expected return value: true when the merged set differs from the remote one and so has
        // to be stored.
        bool sendBack;
    } cases[] = {
        {"remote withdrawal wins a tie", {{1, onA5}}, {{1, offA5}}, {{1, offA5}}, false},
        {"local withdrawal stays and is sent", {{1, offA5}}, {{1, onA5}}, {{1, offA5}}, true},
        {"a later remote mark for another key wins", {{1, onA5}}, {{1, onB9}}, {{1, onB9}}, false},
        {"a later local mark stays", {{1, onB9}}, {{1, offA5}}, {{1, onB9}}, true},
        {"a mark only known here is sent", {{2, onA5}}, {{1, onB9}}, {{1, onB9}, {2, onA5}}, true},
        {"equal sets send nothing", {{1, onA5}}, {{1, onA5}}, {{1, onA5}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The merge writes its result into the first argument, and the cases are const.
        auto local = c.local;
        EXPECT_EQ(mergeVerifiedMarks(local, c.remote), c.sendBack);
        EXPECT_EQ(local, c.merged);
    }
}

// One account on two devices, both of which have checked bob and carol. That check pins the
// contacts' keys; without a pinned key markVerified() leaves no mark.
class VerifiedMarksTest : public DevicesTest {
protected:
    void SetUp() override {
        activated(alice);
        pair(alice, laptop);
        for (auto *device : {&alice, &laptop}) {
            runTask(device->e2ee->checkPeer(bob.userId));
            runTask(device->e2ee->checkPeer(carol.userId));
        }
    }
    void sync(TestAccount &device) { runTask(device.e2ee->syncVerified()); }
    // Counts PUT requests that reached the service, refused ones included, so it can be higher
    // than the version.
    std::size_t stores() const {
        return std::ranges::count_if(service.requestsTo(verifiedPath),
                                     [](const ServiceRequest &request) { return request.method == "PUT"; });
    }

    TestAccount &alice = newAccount(QStringLiteral("alice"));
    // Built from alice, so it has to stay declared after her: members are initialised in order of
    // declaration.
    TestAccount &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    TestAccount &bob = account(QStringLiteral("bob"));
    TestAccount &carol = account(QStringLiteral("carol"));
};

TEST_F(VerifiedMarksTest, AMarkSetOnOneDeviceAppearsOnTheOther) {
    runTask(alice.e2ee->markVerified(bob.userId, true));
    sync(alice);
    EXPECT_TRUE(alice.e2ee->isVerified(bob.userId));
    EXPECT_EQ(stored(alice).verifiedVersion, 1);
    // The flag is cleared once the service has taken the marks; while it is set, a later run still
    // has something to store.
    EXPECT_FALSE(alice.store->read()["marks_dirty"].get<bool>());

    // The laptop learns of the new version at its next refresh.
    refresh(laptop);
    ASSERT_TRUE(waitUntil([&] { return laptop.e2ee->isVerified(bob.userId); }));
    sync(laptop);
    EXPECT_EQ(laptop.e2ee->marks(), alice.e2ee->marks());
    EXPECT_EQ(laptop.store->read()["marks_version"], 1);
    EXPECT_EQ(stores(), 1u);  // equal after the merge: nothing sent back

    // Withdrawn on the laptop, withdrawn everywhere.
    runTask(laptop.e2ee->markVerified(bob.userId, false));
    sync(laptop);
    sync(alice);
    EXPECT_FALSE(alice.e2ee->isVerified(bob.userId));
    // A withdrawn mark stays in the set with its key. If the entry were dropped, the merge would
    // see a mark known on one side alone and bring the old verification back.
    EXPECT_EQ(alice.e2ee->marks().at(bob.userId).k, laptop.e2ee->marks().at(bob.userId).k);
}

TEST_F(VerifiedMarksTest, ConcurrentChangesOnBothDevicesEndInOneMergedVersion) {
    // Holds back the first two reads, so that both devices see version 0 before either one stores.
    service.delayNext("GET", verifiedPath, std::chrono::milliseconds(100), 2);
    auto both = [&]() -> QCoro::Task<> {
        // Both tasks start when they are called and are awaited afterwards. Awaiting each call at
        // once would run them one after the other, with no conflict.
        auto onAlice = alice.e2ee->markVerified(bob.userId, true);
        auto onLaptop = laptop.e2ee->markVerified(carol.userId, true);
        co_await std::move(onAlice);
        co_await std::move(onLaptop);
    };
    runTask(both());
    sync(alice);
    sync(laptop);
    // Either device may have lost the race, so alice syncs again after the laptop to pick up
    // whatever it stored last.
    sync(alice);

    EXPECT_EQ(stores(), 3u);  // both from version 0, then the loser merged and stored again
    // Accepted stores raise the version, refused ones do not: three requests, one of them refused,
    // leave it at 2.
    EXPECT_EQ(stored(alice).verifiedVersion, 2);
    for (auto *device : {&alice, &laptop}) {
        EXPECT_TRUE(device->e2ee->isVerified(bob.userId));
        EXPECT_TRUE(device->e2ee->isVerified(carol.userId));
        EXPECT_EQ(device->store->read()["marks_version"], 2);
    }
    EXPECT_EQ(alice.e2ee->marks(), laptop.e2ee->marks());
}

TEST_F(VerifiedMarksTest, MarkingNeedsAPinnedKeyAndKeepsALogicalClock) {
    auto &dave = account(QStringLiteral("dave"));
    runTask(alice.e2ee->markVerified(dave.userId, true));  // never fetched: no pinned key
    EXPECT_FALSE(alice.e2ee->marks().contains(dave.userId));

    runTask(alice.e2ee->markVerified(bob.userId, true));
    const auto first = alice.e2ee->marks().at(bob.userId).t;
    runTask(alice.e2ee->markVerified(bob.userId, false));  // within the same millisecond
    // A second decision in the same millisecond gets a time one higher, say 1000 and then 1001.
    // With equal times the tie rule would decide, and a contact could not be marked again right
    // after a withdrawal.
    EXPECT_EQ(alice.e2ee->marks().at(bob.userId).t, first + 1);
    sync(alice);
    EXPECT_EQ(alice.store->read()["marks"][std::to_string(bob.userId)]["on"], false);
}

TEST_F(VerifiedMarksTest, AcknowledgingAChangedKeyWithdrawsTheOldVerification) {
    runTask(alice.e2ee->markVerified(bob.userId, true));
    sync(alice);
    const auto oldKey = alice.e2ee->marks().at(bob.userId).k;

    replaceIdentity(bob);
    EXPECT_EQ(runTask(alice.e2ee->checkPeer(bob.userId)).result, PeerCheckResult::changed);
    runTask(alice.e2ee->acknowledgeChange(bob.userId));
    sync(alice);
    EXPECT_FALSE(alice.e2ee->changed().contains(bob.userId));
    // The withdrawal is recorded against the old key. The new key was acknowledged, not verified,
    // so no mark names it.
    EXPECT_EQ(alice.e2ee->marks().at(bob.userId).k, oldKey);
    EXPECT_FALSE(alice.e2ee->marks().at(bob.userId).on);
    // Version 1 carried the verification, version 2 its withdrawal.
    EXPECT_EQ(stored(alice).verifiedVersion, 2);

    sync(laptop);
    EXPECT_FALSE(laptop.e2ee->marks().at(bob.userId).on);
}

TEST_F(VerifiedMarksTest, AMarkForAKeyThatThisDeviceIsNotShownMakesTheContactChanged) {
    // The laptop sees and verifies a new key of Bob's...
    auto &bobsKeys = published(bob);
    // A copy, while bobsKeys refers to the service's own record: assigning the copy back later
    // changes what the service answers.
    const auto shownToAlice = bobsKeys;
    replaceIdentity(bob);
    EXPECT_EQ(runTask(laptop.e2ee->checkPeer(bob.userId)).result, PeerCheckResult::changed);
    runTask(laptop.e2ee->markVerified(bob.userId, true));
    sync(laptop);
    EXPECT_TRUE(laptop.e2ee->isVerified(bob.userId));

    // ...while the service still shows this device the key it pinned.
    bobsKeys = shownToAlice;
    int changes = 0;
    alice.e2ee->onChange = [&changes] { ++changes; };
    sync(alice);
    EXPECT_EQ(alice.e2ee->marks().at(bob.userId), laptop.e2ee->marks().at(bob.userId));
    EXPECT_TRUE(alice.e2ee->changed().contains(bob.userId));
    // The mark is on, but for a key other than the one pinned here, so it does not count as a
    // verification on this device.
    EXPECT_FALSE(alice.e2ee->isVerified(bob.userId));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(alice.store->read()["changed"], Json::array({bob.userId}));
    // The service still shows the pinned key, yet the check reports a change: a matching answer
    // does not clear what the mark revealed.
    EXPECT_EQ(runTask(alice.e2ee->checkPeer(bob.userId)).result, PeerCheckResult::changed);
}

TEST_F(VerifiedMarksTest, ARunStopsWithoutWritingWhenTheIdentityChangesUnderIt) {
    runTask(alice.e2ee->markVerified(bob.userId, true));
    sync(alice);
    runTask(laptop.e2ee->markVerified(carol.userId, true));
    sync(laptop);
    // Lets the test wait until a run's read has reached the service, which is the moment when the
    // state has to change under it.
    const auto getsSoFar = [&] {
        return std::ranges::count_if(service.requestsTo(verifiedPath),
                                     [](const ServiceRequest &request) { return request.method == "GET"; });
    };

    // The account's keys are reset on this device while a run waits for the
    // service: that run neither merges the laptop's mark nor writes it.
    const auto [challenge, method] = runTask(alice.e2ee->startReset(password));
    const auto code = stored(alice).resetCodes.at(challenge);
    service.delayNext("GET", verifiedPath, std::chrono::milliseconds(2000));
    const auto before = getsSoFar();
    auto run = alice.e2ee->syncVerified();
    ASSERT_TRUE(waitUntil([&] { return getsSoFar() > before; }));
    runTask(alice.e2ee->activate(platform, true, challenge, code));
    runTask(std::move(run));
    sync(alice);
    // Carol's mark existed on the laptop alone, so finding it here would mean that the old run, or
    // the sync after it, had merged the laptop's blob. Bob's mark was made on this device and
    // survives the reset.
    EXPECT_FALSE(alice.e2ee->marks().contains(carol.userId));
    EXPECT_FALSE(alice.store->read()["marks"].contains(std::to_string(carol.userId)));
    EXPECT_TRUE(alice.e2ee->marks().contains(bob.userId));

    // Signing out during a run: nothing is written after it.
    service.delayNext("GET", verifiedPath, std::chrono::milliseconds(300));
    const auto beforeSignOut = getsSoFar();
    auto signedOut = alice.e2ee->syncVerified();
    ASSERT_TRUE(waitUntil([&] { return getsSoFar() > beforeSignOut; }));
    alice.e2ee->reset();
    // Taken after reset(), so that a write made by the reset itself is not blamed on the run.
    const int writes = alice.store->writes;
    runTask(std::move(signedOut));
    EXPECT_EQ(alice.store->writes, writes);
}

TEST_F(VerifiedMarksTest, ARunWaitingForTheServiceEndsQuietlyWhenTheServiceIsGone) {
    // The application's state is torn down while a run waits for the service:
    // the answer that still arrives must not reach the destroyed service.
    runTask(alice.e2ee->markVerified(bob.userId, true));
    service.delayNext("GET", verifiedPath, std::chrono::milliseconds(300));
    const auto getsBefore = service.requestsTo(verifiedPath).size();
    auto run = alice.e2ee->syncVerified();
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo(verifiedPath).size() > getsBefore; }));
    // With the dot this destroys the object that the pointer holds, unlike e2ee->reset() in the
    // test above, which calls a method on an object that lives on.
    alice.e2ee.reset();
    runTask(std::move(run));
    // The count covers all methods, so the run's GET is the one request allowed and a PUT would
    // make it two.
    EXPECT_EQ(service.requestsTo(verifiedPath).size(), getsBefore + 1) << "nothing was stored after the answer";
}

TEST_F(VerifiedMarksTest, ABlobThatDoesNotOpenIsReplacedAndConflictsAreRetried) {
    // Random bytes cannot be opened as a blob. The run then stores its own marks over them, going
    // from version 4 to 5.
    stored(alice).verifiedBlob = secureRandomBytes(1100);
    stored(alice).verifiedVersion = 4;
    runTask(alice.e2ee->markVerified(bob.userId, true));
    sync(alice);
    EXPECT_EQ(stored(alice).verifiedVersion, 5);

    // Four conflicts in a row end the run with the marks dirty; the next run stores them.
    service.failNext("PUT", verifiedPath, ServiceResponse::error(409, QStringLiteral("verified_conflict")), 4);
    runTask(alice.e2ee->markVerified(carol.userId, true));
    sync(alice);
    // One store for bob, four refused ones for carol and the one that succeeded. Marking starts a
    // run of its own, and sync() is the next.
    EXPECT_EQ(stores(), 1u + 4u + 1u);
    EXPECT_EQ(stored(alice).verifiedVersion, 6);
    EXPECT_FALSE(alice.store->read()["marks_dirty"].get<bool>());

    // So does another failure.
    service.failNext("PUT", verifiedPath, ServiceResponse::error(500, QStringLiteral("server_error")));
    runTask(alice.e2ee->markVerified(carol.userId, false));
    sync(alice);
    // Six so far, then the failed request and its repetition; the version rises by one.
    EXPECT_EQ(stores(), 8u);
    EXPECT_EQ(stored(alice).verifiedVersion, 7);
    EXPECT_FALSE(alice.store->read()["marks_dirty"].get<bool>());
}

} // namespace
