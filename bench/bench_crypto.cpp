/*
 * Times sealing, signing, key wrapping and the chat lock code, one operation per pass. Keys,
 * inputs and, for the opening direction, the sealed value are prepared before the loop, so that
 * set-up stays out of the time. Results go through DoNotOptimize, which keeps the compiler from
 * dropping work whose result is unused.
 */
#include "crypto/chat_lock_code.h"
#include "crypto/hpke.h"
#include "crypto/key_pairs.h"
#include "crypto/message_envelope.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"

#include <benchmark/benchmark.h>

namespace {

struct MessageFixture {
    QByteArray key = secureRandomBytes(32);
    SigningKey device = SigningKey::generate();
    QByteArray aad = messageAad(10, 3, 7, 21, "1700000000000000-99", "text", 1);
    QByteArray payload = QByteArray(1024, 'm');
};

void sealAndSign1KbMessage(benchmark::State &state) {
    const MessageFixture fixture;
    for (auto _ : state) {
        // The signature input is built from the sealed bytes, so sealing has to come first.
        const auto sealed = sealMessage(fixture.key, fixture.aad, fixture.payload);
        benchmark::DoNotOptimize(fixture.device.sign(messageSigInput(fixture.aad, sealed)));
    }
}
BENCHMARK(sealAndSign1KbMessage);

void verifyAndOpen1KbMessage(benchmark::State &state) {
    const MessageFixture fixture;
    const auto sealed = sealMessage(fixture.key, fixture.aad, fixture.payload);
    const auto signature = fixture.device.sign(messageSigInput(fixture.aad, sealed));
    const auto devicePublic = fixture.device.publicKey();
    for (auto _ : state) {
        // The signature input is rebuilt in every pass and counts in the time. SkipWithError does
        // not leave the pass: the message is still opened once before the loop ends.
        if (!verifySignature(devicePublic, messageSigInput(fixture.aad, sealed), signature))
            state.SkipWithError("signature did not verify");
        benchmark::DoNotOptimize(openMessage(fixture.key, fixture.aad, sealed));
    }
}
BENCHMARK(verifyAndOpen1KbMessage);

void hpkeWrap32ByteKey(benchmark::State &state) {
    const auto recipient = AgreementKey::generate().publicKey();
    const auto info = ckInfo(10, 3, 7, 1);
    const auto key = secureRandomBytes(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(hpkeSeal(recipient, info, key));
}
BENCHMARK(hpkeWrap32ByteKey);

void hpkeUnwrap32ByteKey(benchmark::State &state) {
    const auto recipient = AgreementKey::generate();
    // HPKE binds info to the wrapped key, so sealing and opening must use the same value.
    const auto info = ckInfo(10, 3, 7, 1);
    const auto wrapped = hpkeSeal(recipient.publicKey(), info, secureRandomBytes(32));
    for (auto _ : state)
        benchmark::DoNotOptimize(hpkeOpen(recipient, info, wrapped));
}
BENCHMARK(hpkeUnwrap32ByteKey);

void chatLockVerifier(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ChatLockCode::verifier("482916"));
}
BENCHMARK(chatLockVerifier)->Unit(benchmark::kMillisecond);

void chatLockCheck(benchmark::State &state) {
    // Made once outside the loop, from the same code that is checked, so the accepting path is
    // timed.
    const auto verifier = ChatLockCode::verifier("482916");
    for (auto _ : state)
        benchmark::DoNotOptimize(ChatLockCode::check("482916", verifier));
}
BENCHMARK(chatLockCheck)->Unit(benchmark::kMillisecond);

} // namespace
