// Throughput of the attachment file cipher on a 256 MiB file, beside the raw
// AES-256-GCM rate of this machine and the cost of filling fresh memory,
// measured in the same run.
#include "bench_run.h"
#include "crypto/aes_gcm.h"
#include "crypto/bytes_source.h"
#include "crypto/file_cipher.h"
#include "crypto/file_stream.h"
#include "crypto/secure_random.h"

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {

const qint64 fileSize = benchSize(qint64(256) << 20, qint64(1) << 20);

const QByteArray &key() {
    static const QByteArray bytes = secureRandomBytes(AesGcm::keySize);
    return bytes;
}

const QByteArray &plaintext() {
    static const QByteArray bytes = secureRandomBytes(fileSize);
    return bytes;
}

QCoro::Task<qint64> drain(ByteStream stream) {
    qint64 total = 0;
    for (auto block = co_await stream.begin(); block != stream.end(); co_await ++block)
        total += (*block).size();
    co_return total;
}

QByteArray sealedFile() {
    const QByteArray header = FileCipher::newFileHeader();
    return header + FileCipher::sealChunks(key(), header.sliced(FileCipher::magicSize), 0,
                                           FileCipher::chunkCount(fileSize), plaintext());
}

// AES-256-GCM alone over the same bytes in 64 KiB messages: the physical limit.
void BM_RawAesGcm(benchmark::State &state) {
    AesGcm::Cipher cipher(key());
    const QByteArray nonce = secureRandomBytes(AesGcm::nonceSize);
    QByteArray out(FileCipher::sealedChunkSize, Qt::Uninitialized);
    const QByteArrayView data = plaintext();
    for (auto _ : state) {
        for (qint64 at = 0; at < fileSize; at += FileCipher::chunkSize)
            cipher.sealInto(nonce, data.sliced(at, FileCipher::chunkSize), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// Writing a fresh 256 MiB buffer: the cost of the page faults that any
// whole-file result pays on top of the cipher.
void BM_FreshBuffer(benchmark::State &state) {
    for (auto _ : state) {
        QByteArray buffer(fileSize, '\x01');
        benchmark::DoNotOptimize(buffer.constData());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void BM_SealStream(benchmark::State &state) {
    auto source = std::make_shared<BytesSource>(plaintext());
    for (auto _ : state) {
        const qint64 sealed = QCoro::waitFor(drain(FileStream::sealStream(key(), source)));
        if (sealed != FileCipher::sealedLength(fileSize))
            state.SkipWithError("wrong sealed length");
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

void BM_DecryptFile(benchmark::State &state) {
    const QByteArray file = sealedFile();
    for (auto _ : state) {
        const QByteArray opened = FileCipher::decryptFile(key(), file);
        benchmark::DoNotOptimize(opened.constData());
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

} // namespace

BENCHMARK(BM_RawAesGcm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SealStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecryptFile)->Unit(benchmark::kMillisecond)->UseRealTime();
