/*
 * Drives the device endpoints with real clients of two accounts and compares the error each
 * request earns. One account has an approved device and a second device still waiting; the other
 * account stands for a stranger. Requests are built by hand, not through the client's own device
 * code, so they can carry wrong signatures, stale versions or another account's device id. The
 * second test follows one device through approval and revocation.
 */
#include "devices_fixture.h"
#include "test_bytes.h"

#include "crypto/base64_text.h"
#include "crypto/signed_inputs.h"

namespace {


// The service's side of the account's devices: only the account's own
// approved devices act for it, and every endorsement verifies under its identity.
class DeviceRoutesTest : public DevicesTest {
protected:
    // The tests start with alice's first device approved and holding the identity, laptop known to
    // the service but waiting, and eve active on an account of her own.
    void SetUp() override {
        activated(alice);
        refresh(laptop);
        activated(eve);
    }

    // Reads the identity seed from the device's own store, so the device must already hold it. A
    // missing or undecodable seed throws here and does not yield a wrong key.
    SigningKey identityOf(const TestAccount &device) {
        const auto seed = device.store->read()["secrets"]["identity_seed"].get<std::string>();
        return SigningKey::fromSeed(fromBase64(QByteArray::fromStdString(seed)).value());
    }
    // The signature covers alice's user id and the device's two public keys, so it fits that one
    // device. The bundle is filler: the service accepts it without being able to tell that it
    // opens to nothing.
    Json approval(const SigningKey &identity, const E2EEDevice &device) {
        return {{"signature", text64(identity.sign(deviceSigInput(alice.userId, device.encPub, device.signPub)))},
                {"bundle", text64("sealed")}};
    }
    // Returns the error of one request as text, so a table of cases can compare it. The body is
    // sent with POST and PUT; DELETE ignores it, and any other method is sent as GET.
    QString call(TestAccount &by, const QByteArray &method, const QString &path, const Json &body = Json::object()) {
        return apiErrorOf([&] {
            if (method == "POST")
                runTask(by.client->post(path, body));
            else if (method == "PUT")
                runTask(by.client->put(path, body));
            else if (method == "DELETE")
                runTask(by.client->delete_(path));
            else
                runTask(by.client->get(path));
        });
    }
    static QString devicePath(const E2EEDevice &device, const char *suffix = "") {
        return QStringLiteral("/api/e2ee/devices/%1%2").arg(device.id).arg(QLatin1String(suffix));
    }

    TestAccount &alice = newAccount(QStringLiteral("alice"));
    // Members are initialised in the order they are declared, and this one uses alice, so it has
    // to stay below her.
    TestAccount &laptop = otherDevice(alice, QStringLiteral("alice-laptop"));
    TestAccount &eve = newAccount(QStringLiteral("eve"));
};

TEST_F(DeviceRoutesTest, OnlyTheAccountsApprovedDevicesActForIt) {
    // Both entries are read through alice before any case runs. They supply the ids and public
    // keys for paths and signatures, and waiting keeps describing laptop as it was then.
    const auto waiting = listedOf(alice, laptop);
    const auto first = listedOf(alice, alice);
    const auto identity = identityOf(alice);
    const auto nothing = QStringLiteral("(nothing thrown)");
    const Json verified = {{"base", 0}, {"blob", text64("blob")}};
    const Json recovery = {{"password", password.toStdString()}};

    // Order matters: the last case really approves laptop, and the earlier ones need it waiting.
    // Eve sends an approval signed by alice's true identity and still gets not_found, so ownership
    // is decided apart from the signature. The approval for other keys is signed by the right
    // identity but over the first device's keys, so it does not fit laptop.
    const struct {
        const char *name;
        TestAccount *by;
        QByteArray method;
        QString path;
        Json body;
        QString error;
    } cases[] = {
        {"a waiting device approves another", &laptop, "POST", devicePath(first, "/approve"), approval(identity, first),
         QStringLiteral("device_not_approved")},
        {"a waiting device revokes another", &laptop, "DELETE", devicePath(first), {}, QStringLiteral("device_not_approved")},
        {"a waiting device reads the marks", &laptop, "GET", QStringLiteral("/api/e2ee/verified"), {},
         QStringLiteral("device_not_approved")},
        {"a waiting device stores marks", &laptop, "PUT", QStringLiteral("/api/e2ee/verified"), verified,
         QStringLiteral("device_not_approved")},
        {"a waiting device replaces the recovery key", &laptop, "PUT", QStringLiteral("/api/e2ee/recovery"), recovery,
         QStringLiteral("device_not_approved")},
        {"another account approves", &eve, "POST", devicePath(waiting, "/approve"), approval(identity, waiting),
         QStringLiteral("not_found")},
        {"another account revokes", &eve, "DELETE", devicePath(waiting), {}, QStringLiteral("not_found")},
        {"an approval not signed by the identity", &alice, "POST", devicePath(waiting, "/approve"),
         approval(SigningKey::generate(), waiting), QStringLiteral("invalid_signature")},
        {"an approval for other keys", &alice, "POST", devicePath(waiting, "/approve"), approval(identity, first),
         QStringLiteral("invalid_signature")},
        {"a second identity without reset", &alice, "POST", QStringLiteral("/api/e2ee/identity"), Json::object(),
         QStringLiteral("identity_exists")},
        {"a reset without its challenge", &alice, "POST", QStringLiteral("/api/e2ee/identity"), {{"reset", true}},
         QStringLiteral("reset_proof_required")},
        {"a stale user-key generation", &alice, "POST", QStringLiteral("/api/e2ee/user-keys"),
         {{"user_key", {{"generation", 1}, {"public_key", text64(QByteArray(32, 'u'))}, {"signature", text64("s")}}}},
         QStringLiteral("user_key_conflict")},
        {"marks stored over a version never seen", &alice, "PUT", QStringLiteral("/api/e2ee/verified"),
         {{"base", 3}, {"blob", text64("blob")}}, QStringLiteral("verified_conflict")},
        {"the account's approved device approves", &alice, "POST", devicePath(waiting, "/approve"),
         approval(identity, waiting), nothing},
    };
    for (const auto &c : cases) {
        // Puts the case name into a failure's output, since the comparison line is the same for
        // the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(*c.by, c.method, c.path, c.body), c.error);
    }
    // Looks at the state afterwards, not just the replies: the approval took effect, and the
    // refused deletions left alice's device in place.
    EXPECT_TRUE(listedOf(alice, laptop).isSigned);
    EXPECT_FALSE(listedOf(alice, alice).revoked);
}

TEST_F(DeviceRoutesTest, ABundleIsListedOnlyForItsDevice) {
    // Approving with laptop's pair code goes through the client code, so the bundle is really
    // sealed for laptop, unlike the filler in the test above.
    runTask(alice.e2ee->approve(pendingOf(alice, laptop), *laptop.e2ee->pairCode()));
    const auto meOf = [](TestAccount &device) { return runTask(device.client->get(QStringLiteral("/api/e2ee/me"))); };
    const Json laptopMe = meOf(laptop);
    EXPECT_TRUE(laptopMe.contains("bundle"));
    EXPECT_TRUE(laptopMe.contains("identity_tag"));
    const Json aliceMe = meOf(alice);
    // Both devices belong to one account, yet each is given its own bundle. The identity tag
    // appears for laptop, which was approved with a pair code, and not for alice's first device.
    EXPECT_NE(aliceMe["bundle"], laptopMe["bundle"]);
    EXPECT_FALSE(aliceMe.contains("identity_tag"));

    // A revoked device gets nothing more.
    runTask(alice.e2ee->revoke(listedOf(alice, laptop)));
    // The request itself still succeeds after revocation; the bundle is what is withheld.
    EXPECT_FALSE(meOf(laptop).contains("bundle"));
    // The revoked device can still be looked up in the list for its id, but revoking it again is
    // answered as if it did not exist.
    EXPECT_EQ(call(alice, "DELETE", devicePath(listedOf(alice, laptop))), QStringLiteral("not_found"));
}

} // namespace
