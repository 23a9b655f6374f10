#include "crypto/e2ee_keyring.h"
#include "crypto/hpke.h"
#include "crypto/message_envelope.h"
#include "crypto/proof_tags.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"
#include "crypto/verified_marks.h"
#include "api/json.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 userId = 42;

// A keyring that holds an identity and the given number of user-key generations.
E2EEKeyring accountKeys(qint64 generations) {
    E2EEKeyring keys;
    keys.identity = SigningKey::generate();
    for (qint64 generation = 1; generation <= generations; ++generation)
        keys.userKeys.push_back(UserKey{generation, AgreementKey::generate()});
    return keys;
}

// A waiting device opens the bundle that an approving device sealed for it
// and takes the secrets: what a refresh pays once the device is approved.
void BM_OpenKeyBundle(benchmark::State &state) {
    const auto device = AgreementKey::generate();
    const auto info = bundleInfo(userId, device.publicKey());
    const auto bundle = hpkeSeal(device.publicKey(), info, dumpJson(accountKeys(state.range(0)).secretsJson()));
    for (auto _ : state) {
        const Json secrets = parseJson(hpkeOpen(device, info, bundle));
        E2EEKeyring taken;
        taken.setSecrets(secrets);
        benchmark::DoNotOptimize(identityOf(secrets));
    }
}
BENCHMARK(BM_OpenKeyBundle)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

// The pairing proof: the key stretched from the code, then the device's tag.
// Paid by the new device when it registers and by the approving device.
void BM_PairingProof(benchmark::State &state) {
    const auto code = secureRandomBytes(10);
    const auto encPub = AgreementKey::generate().publicKey();
    const auto signPub = SigningKey::generate().publicKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(pairDeviceTag(pairKey(code, userId, encPub, signPub), userId, encPub, signPub));
}
BENCHMARK(BM_PairingProof)->Unit(benchmark::kMillisecond);

// One synchronisation round of the verification marks: open the stored blob,
// merge it, seal the result.
void BM_VerifiedMarksRound(benchmark::State &state) {
    const auto identity = SigningKey::generate();
    const auto key = verifiedKey(identity.seed());
    const auto aad = verifiedAad(userId, identity.publicKey());
    VerifiedMarks remote;
    for (qint64 id = 1; id <= state.range(0); ++id)
        remote[id] = VerifiedMark{.k = QStringLiteral("a2V5IG9mIHRoZSBwZWVyIGluIEJhc2U2NCwgMzIgYnl0ZXM="), .on = true, .t = id};
    Json contacts = Json::object();
    for (const auto &[id, mark] : remote)
        contacts[std::to_string(id)] = mark.toJson();
    const auto sealed = sealMessage(key, aad, verifiedBlobPlaintext(contacts));
    VerifiedMarks local = remote;
    local[1].t = state.range(0) + 1;
    for (auto _ : state) {
        auto merged = local;
        mergeVerifiedMarks(merged, readVerifiedBlob(openMessage(key, aad, sealed)));
        // The merged set is as large as the stored one.
        benchmark::DoNotOptimize(sealMessage(key, aad, verifiedBlobPlaintext(contacts)));
    }
    state.counters["blob_bytes"] = double(sealed.size());
}
BENCHMARK(BM_VerifiedMarksRound)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
