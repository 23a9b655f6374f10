/*
 * Runs a sealed and a raw transfer of the same size one after the other in each iteration, and
 * reports the rate of each and their ratio. The sealed half ends when the receiver's plain stream
 * has been drained, the raw half when the downloaded chunks have been. The benchmark's own time
 * spans both halves, so separate stopwatches feed the counters. Both halves count the bytes that
 * came out and report an error if the total differs from the file size.
 */
#include "two_clients.h"

#include "../tests/service/attachment_routes.h"
#include "../tests/service/conversation_routes.h"
#include "crypto/file_cipher.h"
#include "platform/outgoing_file.h"
#include "api/json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include "bench_run.h"

// A 256 MiB file from one signed-in application to another through the
// loopback service: read from disk, sealed, uploaded (while the sender keeps
// its local copy), downloaded and opened by the receiver. Beside it, in the
// same run, the raw HTTP transfer of the same number of bytes through the
// same service and client, without sealing, opening or the local copy.
// Both report MB/s of file bytes moved end to end.

namespace {

const qint64 fileSize = benchSize(qint64(256) << 20, qint64(2) << 20);
constexpr qint64 block = qint64(1) << 20;

// The fixed seed gives the same content in each run. The size must be a multiple of 4, since only
// whole 32-bit words are filled.
QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(256);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// The array is taken by value so that the coroutine keeps its own handle on the data while it is
// suspended. The last block may be shorter, and an empty array yields nothing.
ByteStream blocksOf(QByteArray bytes) {
    for (qint64 start = 0; start < bytes.size(); start += block)
        co_yield bytes.mid(start, block);
}

// Adds up the piece sizes and keeps no data, so the receiving side is not charged for assembling
// the file.
QCoro::Task<qint64> drain(ByteStream stream) {
    qint64 total = 0;
    for (auto piece = co_await stream.begin(); piece != stream.end(); co_await ++piece)
        total += (*piece).size();
    co_return total;
}

QCoro::Task<qint64> rawRoundTrip(ApiClient &api, qint64 conversationId, QByteArray bytes) {
    // A factory and not a stream: each call starts again from the first byte.
    ApiClient::OpenStream open = [bytes] { return blocksOf(bytes); };
    const Json record = co_await api.uploadSealedStream(conversationId, QStringLiteral("video"), bytes.size(), open);
    ApiClient::DownloadStream download = co_await api.downloadStream(record.at("id").get<qint64>(), bytes.size());
    co_return co_await drain(std::move(download.chunks));
}

// Gives nothing until the message has a positive id, is open and carries an attachment, so it can
// serve as the condition of a wait.
std::optional<AttachmentRef> receivedVideo(const AppState &state, qint64 conversationId) {
    for (const Message &m : state.messages(conversationId))
        if (m.id > 0 && m.e2eeState == E2EEState::open && !m.attachments.isEmpty())
            return m.attachments.first();
    return std::nullopt;
}

void BM_FileEndToEnd(benchmark::State &run) {
    TwoClients two;
    AppState &alice = *two.clients.front().state;
    AppState &bob = *two.clients.back().state;
    alice.setMaxUpload(1024);
    const QByteArray content = randomBytes(fileSize);
    const QString path = two.root.filePath(QStringLiteral("film.mp4"));
    {
        // The inner scope closes the file, which flushes it before it is sent.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
    double sealedSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : run) {
        // A new conversation for each iteration, so that receivedVideo cannot find the attachment
        // of an earlier one.
        const qint64 id = two.service.conversations().create(
            QStringLiteral("group"), {two.clients.front().userId, two.clients.back().userId}, QStringLiteral("bench"));
        QElapsedTimer elapsed;
        elapsed.start();
        QList<OutgoingFile> files{OutgoingFile::fromXFile(path)};
        runTask(alice.sendFiles(id, files), std::chrono::minutes(5));
        std::optional<AttachmentRef> attachment;
        // The condition also stores what it finds, so after a timeout the attachment is still
        // empty.
        waitUntil([&] { return (attachment = receivedVideo(bob, id)).has_value(); }, std::chrono::minutes(1));
        if (!attachment) {
            run.SkipWithError("the file did not arrive");
            return;
        }
        const qint64 opened = runTask(drain(bob._plainStream(*attachment)), std::chrono::minutes(5));
        sealedSeconds += double(elapsed.nsecsElapsed()) / 1e9;
        if (opened != fileSize)
            run.SkipWithError("the received file came out short");

        elapsed.restart();
        const qint64 moved = runTask(rawRoundTrip(*two.clients.front().api, id, content), std::chrono::minutes(5));
        rawSeconds += double(elapsed.nsecsElapsed()) / 1e9;
        if (moved != fileSize)
            run.SkipWithError("the raw transfer came out short");

        // Clearing up stays out of the benchmark's time and keeps the files of one iteration from
        // piling up in the next.
        run.PauseTiming();
        two.service.attachments().attachments.clear();
        two.service.clearRequests();
        runTask(alice.clearLocalMedia());
        run.ResumeTiming();
    }
    const double megabytes = double(fileSize) / 1e6 * double(run.iterations());
    run.counters["sealed_MBps"] = megabytes / sealedSeconds;
    run.counters["raw_MBps"] = megabytes / rawSeconds;
    // Both halves move the same bytes, so the ratio of times is the ratio of rates: 2 s raw
    // against 4 s sealed gives 0.5.
    run.counters["sealed_share_of_raw"] = rawSeconds / sealedSeconds;
}

}  // namespace

BENCHMARK(BM_FileEndToEnd)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
