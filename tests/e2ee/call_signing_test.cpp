/*
 * Checks who may sign call signals and what a signature covers. Signals go from sign() or
 * signGroup() on one account to verify() or verifyGroup() on another, which judges them by the
 * sender's keys at the service and by what it saw of them before. Several tests change one signed
 * part and expect a refusal.
 */
#include "e2ee_fixture.h"

#include "crypto/base64_text.h"
#include "crypto/e2ee_call_signer.h"
#include "crypto/signed_inputs.h"
#include "e2ee_routes.h"
#include "run_task.h"

namespace {

const QString callId = QStringLiteral("call-1");
const QString offer = QStringLiteral("offer");

class CallSigningTest : public E2EETest {
protected:
    bool verify(TestAccount &at, const TestAccount &from, const Json &payload, const QString &call = callId) {
        // The signer is a temporary that lives until the end of this expression, so the task has
        // to finish inside it, which runTask() sees to.
        return runTask(E2EECallSigner(*at.e2ee).verify(from.userId, call, offer, payload));
    }
    bool verifyGroup(TestAccount &at, const TestAccount &from, const Json &payload) {
        return runTask(E2EECallSigner(*at.e2ee).verifyGroup(from.userId, callId, offer, payload));
    }
    Json sign(TestAccount &account, const Json &payload) {
        return runTask(E2EECallSigner(*account.e2ee).sign(callId, offer, payload));
    }

    TestAccount &alice = account("alice");
    TestAccount &bob = account("bob");
};

TEST_F(CallSigningTest, SignalsSignedByAnApprovedDeviceAreTrusted) {
    const Json payload = {{"sdp", "v=0"}, {"video", true}};
    const auto signed_ = sign(alice, payload);
    EXPECT_EQ(signed_["video"], true);
    EXPECT_EQ(signed_["sig"]["device_id"], alice.deviceId);
    EXPECT_TRUE(verify(bob, alice, signed_));
    // The call's id is signed too, so a signal cannot be moved to another call.
    EXPECT_FALSE(verify(bob, alice, signed_, QStringLiteral("call-2")));

    auto otherSdp = signed_;
    otherSdp["sdp"] = "v=1";
    EXPECT_FALSE(verify(bob, alice, otherSdp));

    // Without an SDP the empty text is signed; adding one afterwards breaks it.
    auto noSdp = sign(alice, {{"reason", "busy"}});
    EXPECT_TRUE(verify(bob, alice, noSdp));
    noSdp["sdp"] = "v=0";
    EXPECT_FALSE(verify(bob, alice, noSdp));

    auto textDevice = signed_;
    // The same digits as text are refused: the device id has to be a JSON number.
    textDevice["sig"]["device_id"] = std::to_string(alice.deviceId);
    EXPECT_FALSE(verify(bob, alice, textDevice));
}

TEST_F(CallSigningTest, ADeviceTheIdentityDidNotApproveCannotSign) {
    const auto rogue = SigningKey::generate();
    // The service knows this device, and the signature below fits its key and the signed input.
    // The refusal therefore comes from the identity's missing approval.
    const auto rogueId = service.e2eeKeys().addDevice(alice.userId, AgreementKey::generate().publicKey(),
                                                      rogue.publicKey(), std::nullopt);
    const Json payload = {{"sdp", "v=0"},
                          {"sig",
                           {{"device_id", rogueId},
                            {"signature", toBase64(rogue.sign(callSigInput(callId, offer, "v=0"))).toStdString()}}}};
    EXPECT_FALSE(verify(bob, alice, payload));
}

TEST_F(CallSigningTest, AGroupSignalIsBoundToItsRecipient) {
    auto &carol = account("carol");
    const auto signed_ = runTask(E2EECallSigner(*alice.e2ee).signGroup(callId, bob.userId, offer, {{"sdp", "v=0"}}));
    EXPECT_TRUE(verifyGroup(bob, alice, signed_));
    EXPECT_FALSE(verifyGroup(carol, alice, signed_));
    // A group signal also signs its recipient, so it does not pass as a signal of a two-person
    // call.
    EXPECT_FALSE(verify(bob, alice, signed_));
}

TEST_F(CallSigningTest, UnsignedSignalsPassOnlyFromUsersWhoNeverHadKeys) {
    auto &dave = account("dave", false);
    const Json unsigned_ = {{"sdp", "v=0"}};
    EXPECT_EQ(sign(dave, unsigned_), unsigned_);  // not ready: sent unsigned
    EXPECT_TRUE(verify(bob, dave, unsigned_));
    EXPECT_FALSE(verify(bob, alice, unsigned_));

    // Once bob saw keys of dave's, dave must sign, even after they are gone.
    auto &published = service.e2eeKeys().account(dave.userId);
    published.identityPub = SigningKey::generate().publicKey();
    // This refused check is also what makes bob remember that dave had keys.
    EXPECT_FALSE(verify(bob, dave, unsigned_));
    published.identityPub.reset();
    EXPECT_FALSE(verify(bob, dave, unsigned_));
    // Alice never looked at dave while he had keys, so she still takes him for a user without any.
    EXPECT_TRUE(verify(alice, dave, unsigned_));
}

} // namespace
