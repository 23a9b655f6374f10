/*
 * Checks how the encryption service turns its saved document into state and back. Most tests write
 * a document into Alice's store, restart her service over it, and then look at the service or at
 * the document it writes next. Alice is created without published keys, so what the service knows
 * of her keys comes from the document under test. One test puts its own persist callback in place
 * of the store to watch the order of writes, and the last one reads records straight from JSON
 * without an account.
 */
#include "e2ee_fixture.h"
#include "test_bytes.h"

#include "api/json_read.h"
#include "crypto/base64_text.h"
#include "crypto/e2ee_records.h"
#include "run_task.h"

namespace {


class E2EEStateTest : public E2EETest {
protected:
    E2EEStateTest() : alice(account("alice", false)) {}

    // Restarts alice's service over the document.
    void restoreFrom(const Json &document) {
        alice.store->write(document);
        start(alice);
    }
    // A write of the state as it is now, read back from the store.
    Json written() {
        // Adding no wraps still saves, which makes it a way to get the current state written
        // without changing it.
        runTask(alice.e2ee->addWraps({}));
        return alice.store->read();
    }

    Json device = {{"enc", text64(AgreementKey::generate().privateKey())},
                   {"sign", text64(SigningKey::generate().seed())},
                   {"id", 12},
                   {"code", text64(QByteArray(10, 'c'))}};
    // Declared before secrets, whose initialiser reads its seed.
    SigningKey identity = SigningKey::generate();
    // The newer generation stands first. Arrays compare in order, so a write that sorted them
    // otherwise would not equal this value.
    Json secrets = {{"identity_seed", text64(identity.seed())},
                    {"user_keys",
                     {{{"generation", 2}, {"private", text64(AgreementKey::generate().privateKey())}},
                      {{"generation", 1}, {"private", text64(AgreementKey::generate().privateKey())}}}}};
    TestAccount &alice;
};

TEST_F(E2EEStateTest, TheStatusFollowsWhatTheDocumentHolds) {
    struct Case {
        const char *name;
        Json document;
        E2EEStatus status;
    };
    // An unknown version is not read, even with usable secrets inside. Device keys alone do not
    // settle the status, and the replaced flag outweighs secrets that would otherwise give ready.
    const std::vector<Case> cases = {
        {"another version", {{"v", 2}, {"device", device}, {"secrets", secrets}}, E2EEStatus::unknown},
        {"not an object", Json::array({1}), E2EEStatus::unknown},
        {"device keys only", {{"v", 1}, {"device", device}}, E2EEStatus::unknown},
        {"the account's secrets", {{"v", 1}, {"device", device}, {"secrets", secrets}}, E2EEStatus::ready},
        {"secrets of a replaced identity", {{"v", 1}, {"replaced", true}, {"secrets", secrets}}, E2EEStatus::waitingApproval},
    };
    for (const auto &[name, document, status] : cases) {
        // Builds a new service for each document, so nothing carries over from the case before.
        restoreFrom(document);
        EXPECT_EQ(alice.e2ee->status(), status) << name;
    }
    // The device id is taken over even where the status stays unknown.
    restoreFrom({{"v", 1}, {"device", device}});
    EXPECT_EQ(alice.e2ee->deviceId(), 12);
}

TEST_F(E2EEStateTest, AWriteReproducesTheRestoredDocument) {
    // Apart from the version, the values differ from what an empty state writes (marks_version is
    // 3 and not 0, for instance), so a key lost on the way would show. The account key is not the
    // identity's own, which proves that it is kept and not derived again, and the extra field
    // shows that wraps are written back with fields the service does not know.
    const Json document = {
        {"v", 1},
        {"device", device},
        {"account", text64(SigningKey::generate().publicKey())},
        {"replaced", true},
        {"secrets", secrets},
        {"ck", {{"5", {{"1", text64(QByteArray(32, 'a'))}, {"2", text64(QByteArray(32, 'b'))}}}}},
        {"wraps", {{{"conversation_id", 5}, {"epoch", 3}, {"generation", 9}, {"extra", "kept"}}}},
        {"pinned", {{"7", "a2V5"}}},
        {"marks", {{"7", {{"k", "a2V5"}, {"on", true}, {"t", 4}}}}},
        {"marks_version", 3},
        {"marks_dirty", true},
        {"changed", {7}},
        {"key_changes", {{"7", {1000, 2000}}}},
    };
    restoreFrom(document);
    EXPECT_EQ(written(), document);

    // Without device keys, account or replacement those keys are left out;
    // the account key then is the identity's own.
    restoreFrom({{"v", 1}, {"secrets", secrets}});
    const Json minimal = written();
    EXPECT_FALSE(minimal.contains("device"));
    EXPECT_FALSE(minimal.contains("replaced"));
    EXPECT_EQ(minimal["account"], text64(identity.publicKey()));
    EXPECT_EQ(minimal["secrets"], secrets);
}

TEST_F(E2EEStateTest, OlderVerifiedKeysBecomeMarksUnlessMarksExist) {
    restoreFrom({{"v", 1}, {"pinned", {{"7", "a2V5"}}}, {"verified", {{"7", "a2V5"}}}});
    EXPECT_TRUE(alice.e2ee->isVerified(7));
    Json saved = written();
    // The mark takes over the verified key, starts at t 1 and is flagged dirty. The old entry is
    // then no longer written.
    EXPECT_EQ(saved["marks"], Json({{"7", {{"k", "a2V5"}, {"on", true}, {"t", 1}}}}));
    EXPECT_EQ(saved["marks_dirty"], true);
    EXPECT_FALSE(saved.contains("verified"));

    // An empty marks object is enough to count as existing: the old entry is ignored and nothing
    // becomes dirty.
    restoreFrom({{"v", 1}, {"pinned", {{"7", "a2V5"}}}, {"verified", {{"7", "a2V5"}}}, {"marks", Json::object()}});
    EXPECT_FALSE(alice.e2ee->isVerified(7));
    saved = written();
    EXPECT_EQ(saved["marks"], Json::object());
    EXPECT_EQ(saved["marks_dirty"], false);
}

TEST_F(E2EEStateTest, AMalformedDocumentFailsAndKeepsWhatWasRead) {
    alice.store->write({{"v", 1}, {"device", device}, {"ck", {{"5", {{"1", "pas du base64"}}}}}});
    // Built by hand because start() runs restore() itself, and its exception would end the test
    // before the checks.
    alice.e2ee = std::make_unique<E2EEService>(*alice.client, alice.store->loader(), alice.store->persister(), clock);
    EXPECT_THROW(runTask(alice.e2ee->restore()), FormatException);
    // The device was read before the bad key was met and is kept; the restore is not rolled back.
    EXPECT_EQ(alice.e2ee->deviceId(), 12);
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::unknown);
}

TEST_F(E2EEStateTest, ResetForgetsEverythingButTheUser) {
    restoreFrom({{"v", 1}, {"device", device}, {"secrets", secrets}, {"pinned", {{"7", "a2V5"}}}, {"changed", {7}}});
    ASSERT_EQ(alice.e2ee->status(), E2EEStatus::ready);
    const auto writes = alice.store->writes;
    alice.e2ee->reset();
    // reset() clears memory without writing, so the store holds the old document until the next
    // write.
    EXPECT_EQ(alice.store->writes, writes);
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::unknown);
    EXPECT_EQ(alice.e2ee->deviceId(), std::nullopt);
    EXPECT_TRUE(alice.e2ee->changed().empty());
    EXPECT_EQ(alice.e2ee->myId, alice.userId);
    // The device, account, replaced and secrets keys are missing altogether, while the collections
    // are written empty.
    EXPECT_EQ(written(), Json({{"v", 1},
                               {"ck", Json::object()},
                               {"wraps", Json::array()},
                               {"pinned", Json::object()},
                               {"marks", Json::object()},
                               {"marks_version", 0},
                               {"marks_dirty", false},
                               {"changed", Json::array()},
                               {"key_changes", Json::object()}}));
}

TEST_F(E2EEStateTest, WritesRunOneAtATimeEachWithTheStateOfItsTurn) {
    std::vector<Json> documents;
    // This callback notes each document, takes 10 ms on the fake clock and fails the first time.
    // It refers to the local list, so the writes have to be finished before the test ends.
    alice.e2ee = std::make_unique<E2EEService>(
        *alice.client, alice.store->loader(),
        [this, &documents](Json document) -> QCoro::Task<> {
            documents.push_back(std::move(document));
            co_await clock.sleep(std::chrono::milliseconds(10));
            // Read after the sleep: the size is still 1 for the first write only because no other
            // write may start in the meantime.
            if (documents.size() == 1)
                throw std::runtime_error("disque plein");
        },
        clock);
    const auto wrap = [](qint64 epoch) { return Json{{"conversation_id", 5}, {"epoch", epoch}, {"generation", 9}}; };
    const QList<Json> first{wrap(1)};
    const QList<Json> second{wrap(2)};
    const QList<Json> third{wrap(3)};
    // The tasks start running when they are called. The first gets as far as its sleep with one
    // wrap in its document; the other two add their wraps to the state and wait for their turn.
    auto firstWrite = alice.e2ee->addWraps(first);
    auto secondWrite = alice.e2ee->addWraps(second);
    auto thirdWrite = alice.e2ee->addWraps(third);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0]["wraps"].size(), 1u);

    clock.advance(std::chrono::milliseconds(10));
    // The failure reaches the caller of the first write and does not stop the queue.
    EXPECT_THROW(runTask(std::move(firstWrite)), std::runtime_error);
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[1]["wraps"].size(), 3u);  // the state when its turn came
    // Covers the two remaining writes, 10 ms each, one after the other.
    clock.advance(std::chrono::milliseconds(20));
    EXPECT_FALSE(runTask(std::move(secondWrite)));
    EXPECT_FALSE(runTask(std::move(thirdWrite)));
    // The third write still takes place, although the second already saved its wrap; waiting
    // writes are not merged.
    EXPECT_EQ(documents.size(), 3u);
}

TEST(E2EERecordsTest, DevicesAndPasskeyWrapsAreReadFromTheServiceJson) {
    // Keys are decoded from base64. A signature marks the device as signed just by being there, a
    // revocation date marks it as revoked, and the missing name and current flag fall back to
    // empty and false.
    const auto device = E2EEDevice::fromJson(Json{{"id", 4},
                                                  {"enc_pub", "ZW5j"},
                                                  {"sign_pub", "c2ln"},
                                                  {"signature", "c2ln"},
                                                  {"revoked_at", "2026-01-01T00:00:00Z"},
                                                  {"created_at", "2025-12-01T10:00:00Z"}});
    EXPECT_EQ(device.encPub, "enc");
    EXPECT_TRUE(device.isSigned);
    EXPECT_TRUE(device.revoked);
    EXPECT_FALSE(device.current);
    EXPECT_EQ(device.name, QString());
    // Without sign_pub there is no device to build, so this is an error and not a default.
    EXPECT_THROW(E2EEDevice::fromJson(Json{{"id", 4}, {"enc_pub", "ZW5j"}, {"created_at", "2025-12-01T10:00:00Z"}}),
                 FormatException);
    EXPECT_THROW(PasskeyWrap::fromJson(Json{{"id", 1}, {"credential_id", "Y3I="}, {"wrap_pub", "d3A="}}),
                 FormatException);
    EXPECT_EQ(VerifiedMark::fromJson(VerifiedMark{.k = "a2V5", .on = true, .t = 3}.toJson()),
              (VerifiedMark{.k = "a2V5", .on = true, .t = 3}));
}

} // namespace
