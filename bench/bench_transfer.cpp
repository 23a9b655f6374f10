/*
 * Times attachment transfers between an ApiClient and a loopback service in the same process: a
 * sealed upload, a streamed download that is opened on the way, and ranged reads. Each benchmark
 * builds its own Bench, skips itself if the service cannot listen, and prepares keys and stored
 * files before the timed loop. Each iteration runs one transfer to its end with runTask and then
 * clears the requests the service has recorded.
 */
#include "api/api_client.h"
#include "attachment_routes.h"
#include "conversation_routes.h"
#include "crypto/bytes_source.h"
#include "crypto/file_cipher.h"
#include "crypto/file_stream.h"
#include "crypto/secure_random.h"
#include "loopback_service.h"
#include "run_task.h"

#include <benchmark/benchmark.h>
#include "bench_run.h"

namespace {

// 67,108,864 bytes, or 2 MiB in a smoke run. Keep it a multiple of 1 MiB, which the wrap-around in
// DownloadRange relies on.
const qint64 fileSize = benchSize<qint64>(64 << 20, 2 << 20);

// A loopback service with one signed-in client and a conversation of its user.
struct Bench {
    // Members are initialised in the order of their declaration, so listen() runs before baseUrl()
    // is read for the client. Moving client above ok would break that. A failed listen() does not
    // throw here; callers check ok first.
    Bench() : ok(service.listen()), client(service.baseUrl()) {
        const auto userId = service.createUser(QStringLiteral("bench"));
        client.token = service.createToken(userId);
        conversationId = service.conversations().create(QStringLiteral("group"), {userId});
    }

    LoopbackService service;
    const bool ok;
    ApiClient client;
    qint64 conversationId = 0;
};

// Sealing and sending a 64 MiB file through the direct way or the relay
// (argument 1: relay); includes the loopback service receiving it.
void UploadSealedStream(benchmark::State &state) {
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("the loopback service cannot listen");
        return;
    }
    bench.service.attachments().relayOnly = state.range(0) == 1;
    const auto key = secureRandomBytes(32);
    const auto source = std::make_shared<BytesSource>(QByteArray(fileSize, 'v'));
    // Each call starts a new sealing stream over the same source. The lambda holds key and source
    // by reference, so both must outlive the uploads.
    const ApiClient::OpenStream open = [&] { return FileStream::sealStream(key, source); };
    const auto size = FileCipher::sealedLength(fileSize);

    for (auto _ : state) {
        const auto record =
            runTask(bench.client.uploadSealedStream(bench.conversationId, QStringLiteral("video"), size, open));
        benchmark::DoNotOptimize(record.size());
        state.PauseTiming();
        // Drops the stored upload outside the timing; otherwise every iteration would leave
        // another 64 MiB in the service.
        bench.service.attachments().attachments.clear();
        bench.service.clearRequests();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// Downloading a stored 64 MiB sealed file as a stream and opening it on the way.
void DownloadStreamAndOpen(benchmark::State &state) {
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("the loopback service cannot listen");
        return;
    }
    const auto key = secureRandomBytes(32);
    // Sealed once, before the loop, so only downloading and opening are timed. The key is a
    // parameter because a coroutine keeps its parameters in its own frame, while captures live in
    // the lambda object.
    const auto sealed = runTask(
        [](QByteArray key) -> QCoro::Task<QByteArray> {
            auto stream = FileStream::sealStream(key, std::make_shared<BytesSource>(QByteArray(fileSize, 'v')));
            QByteArray all;
            for (auto block = co_await stream.begin(); block != stream.end(); co_await ++block)
                all.append(*block);
            co_return all;
        }(key));
    const auto &file = bench.service.attachments().addFile(bench.conversationId, 1, QStringLiteral("video"), sealed);

    for (auto _ : state) {
        const auto opened = runTask([](ApiClient &client, qint64 id, QByteArray key) -> QCoro::Task<qint64> {
            auto download = co_await client.downloadStream(id);
            auto plain = FileStream::openStream(key, fileSize, std::move(download.chunks));
            // The opened blocks are counted and dropped, not gathered, so the total can be checked
            // against fileSize without holding the plain file here.
            qint64 total = 0;
            for (auto block = co_await plain.begin(); block != plain.end(); co_await ++block)
                total += (*block).size();
            co_return total;
        }(bench.client, file.id, key));
        if (opened != fileSize)
            state.SkipWithError("the download came out short");
        // Only the requests are cleared: the stored file must stay, as the next iteration
        // downloads it again.
        bench.service.clearRequests();
    }
    state.SetBytesProcessed(state.iterations() * fileSize);
}

// Ranges of 1 MiB of a stored file, as a playing video asks for them, over
// one cached direct address.
void DownloadRange(benchmark::State &state) {
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("the loopback service cannot listen");
        return;
    }
    const auto &file = bench.service.attachments().addFile(bench.conversationId, 1, QStringLiteral("video"),
                                                           QByteArray(fileSize, 's'));

    constexpr qint64 rangeSize = 1 << 20;
    qint64 offset = 0;
    for (auto _ : state) {
        const auto part = runTask(bench.client.downloadRange(file.id, offset, rangeSize));
        benchmark::DoNotOptimize(part.size());
        // Steps through the file and wraps at its end: after the range at 63 MiB the offset
        // becomes 64 MiB % 64 MiB = 0. In a smoke run it alternates between 0 and 1 MiB.
        offset = (offset + rangeSize) % fileSize;
        bench.service.clearRequests();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * rangeSize);
}

} // namespace

BENCHMARK(UploadSealedStream)->ArgName("relay")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DownloadStreamAndOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DownloadRange)->Unit(benchmark::kMicrosecond)->UseRealTime();
