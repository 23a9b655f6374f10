/*
 * Times the local cache through LocalDb: JSON entries, an eviction, a mixed fill of videos and
 * images, and a batch of sealed entries. Apart from the pure encoding, a benchmark builds a Store,
 * opens a database on its folder and runs the database's coroutines to their end with runTask. The
 * two loop-stall benchmarks also run a LoopStallMeter around the work and collect one stall figure
 * per iteration. Where a size passes through benchSize, the second value serves the smoke run.
 */
#include "../tests/support/memory_secure_storage.h"
#include "../tests/support/run_task.h"
#include "storage/blob_store.h"
#include "storage/local_db.h"
#include "storage/preferences.h"
#include "storage/raw_media_writer.h"
#include "api/json.h"

#include "bench_run.h"
#include "loop_stall_meter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// 100 MiB. The eviction benchmark derives its row size and its final check from this value, so it
// has to match the limit its Store sets.
constexpr qint64 cacheLimit = 104857600;
const int cachedEntries = benchSize(100000, 100);

// Members are destroyed in reverse order, so the folder goes after the preferences and secrets.
// The benchmarks declare their database after the Store, so that it is released first.
struct Store {
    explicit Store(qint64 limit = cacheLimit) {
        preferences = Preferences::openFile(folder.filePath(QStringLiteral("preferences.json")));
        preferences->setInt(QStringLiteral("cache_limit_bytes"), limit);
    }
    std::shared_ptr<LocalDb> open() {
        LocalDb::OpenOptions options;
        options.folder = folder.filePath(QStringLiteral("quorel_local"));
        return runTask(LocalDb::open(*preferences, secrets, Clock::system(), options));
    }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    MemorySecureStorage secrets;
};

// A conversation-like JSON entry of about the given size.
Json entryOf(std::int64_t bytes) {
    Json messages = Json::array();
    // Starts at 2 for the brackets; each message then adds its own text and one comma. For 62 KiB
    // (63,488 bytes) the loop stops after 257 messages with 63,630 counted, so an entry overshoots
    // by less than one message.
    std::int64_t size = 2;
    for (int id = 1; size < bytes; ++id) {
        Json message = {{"id", id}, {"kind", "text"}, {"text", std::string(180, 'm')}, {"sent_at", "2026-01-15T12:00:00Z"}};
        size += static_cast<std::int64_t>(message.dump().size()) + 1;
        messages.push_back(std::move(message));
    }
    return messages;
}

void BM_WriteJson(benchmark::State &state) {
    Store store;
    auto db = store.open();
    const Json entry = entryOf(state.range(0));
    for (auto _ : state)
        runTask(db->writeJson(QStringLiteral("conv/1"), entry));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ReadJson(benchmark::State &state) {
    Store store;
    auto db = store.open();
    runTask(db->writeJson(QStringLiteral("conv/1"), entryOf(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(db->readJson(QStringLiteral("conv/1"))));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A full cache of 100,000 entries; one more image makes it evict down to 90 %.
void BM_EvictHundredThousand(benchmark::State &state) {
    Store store;
    Json rows = Json::object();
    // Integer division: 104,857,600 / 100,000 gives rows of 1,048 bytes, 104,800,000 together. The
    // 57,600 bytes left are fewer than the 65,536 of the new image, so the first write crosses the
    // limit. Only index rows are seeded, without files behind them.
    const qint64 rowSize = cacheLimit / cachedEntries;
    for (int i = 0; i < cachedEntries; ++i) {
        std::string id = "a";
        id += std::to_string(i);
        rows[id] = Json::array({rowSize, i});
    }
    // This database is a temporary, released at the end of the statement; the loop then opens its
    // own on the same folder and secrets and finds the seeded index.
    runTask(store.open()->writeJson(QStringLiteral("imgindex"), rows));
    const QByteArray image(64 * 1024, 'i');
    for (auto _ : state) {
        state.PauseTiming();
        auto db = store.open();
        state.ResumeTiming();
        runTask(db->writeImage(QStringLiteral("new"), image));
        state.PauseTiming();
        if (db->usedBytes() > 0.9 * cacheLimit)
            state.SkipWithError("the cache was not evicted");
        // Released while the timing is paused, so that closing the database does not count towards
        // the image write.
        db.reset();
        state.ResumeTiming();
    }
}

// Downloaded bytes arrive in network-sized chunks with the event loop running in between.
constexpr qsizetype arrivalChunk = 64 * 1024;

QCoro::Task<> fillCache(LocalDb &db, int media, qint64 mediaBytes, int images, qint64 imageBytes) {
    const QByteArray chunk(arrivalChunk, 'v');
    for (int m = 0; m < media; ++m) {
        const QString id = QStringLiteral("a%1").arg(m);
        auto writer = co_await db.rawWriter(id, MediaKind::video, mediaBytes);
        if (!writer)
            throw std::runtime_error("the cache refused the media");
        // Only whole chunks are added, so mediaBytes must be a multiple of arrivalChunk: 16 MiB
        // makes 256 chunks, the smoke run's 1 MiB makes 16.
        for (qint64 added = 0; added < mediaBytes; added += arrivalChunk) {
            co_await writer->add(chunk);
            // A zero sleep hands control back to the event loop. Without it, chunks that complete
            // at once could follow each other unbroken and show up as one long stall.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        co_await writer->finish();
    }
    const QByteArray image(imageBytes, 'i');
    for (int i = 0; i < images; ++i) {
        co_await db.writeImage(QStringLiteral("p%1").arg(i), image);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

// A cache fill of 200 MiB: ten 16 MiB videos in 1 MiB parts and forty 1 MiB images.
void BM_LoopStallDuringCacheFill(benchmark::State &state) {
    // A mebibyte; in a smoke run, one arrival chunk.
    const qint64 mib = benchSize<qint64>(1048576, arrivalChunk);
    std::vector<double> stalls;
    for (auto _ : state) {
        state.PauseTiming();
        // 5 GiB, far above the 200 MiB filled, so the limit forces no eviction. A new Store per
        // iteration starts each fill from an empty folder.
        Store store(5368709120);
        auto db = store.open();
        LoopStallMeter meter;
        state.ResumeTiming();
        meter.start();
        runTask(fillCache(*db, 10, 16 * mib, 40, mib), std::chrono::minutes(5));
        stalls.push_back(meter.stop());
        state.PauseTiming();
        const LocalUsage usage = db->usage();
        db.reset();
        state.ResumeTiming();
        // 10 x 16 + 40 x 1 gives the 200 units of mib; changing the fill's arguments means
        // changing this sum and the byte count below.
        if (usage.images + usage.video != 200 * mib) {
            state.SkipWithError("the fill was not cached whole");
            break;
        }
    }
    reportStalls(state, std::move(stalls));
    state.SetBytesProcessed(state.iterations() * 200 * mib);
}

// The part of a save that stays on the event loop: encoding the JSON text.
void BM_EncodeJson(benchmark::State &state) {
    const Json entry = entryOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(dumpJson(entry));
}

// Saving a 10 MB entry (a long conversation).
void BM_LoopStallDuringEntrySave(benchmark::State &state) {
    Store store;
    auto db = store.open();
    const Json entry = entryOf(benchSize(10'000'000, 100'000));
    std::vector<double> stalls;
    for (auto _ : state) {
        LoopStallMeter meter;
        meter.start();
        runTask(db->writeJson(QStringLiteral("conv/1"), entry));
        stalls.push_back(meter.stop());
    }
    reportStalls(state, std::move(stalls));
}

// A full save of an account's conversations: 2,000 entries of 62 KiB (124
// MiB), written one after another (range 0) or all together (range 1). Each
// lands whole either way; together they wait for the disk side by side.
void BM_SaveConversations(benchmark::State &state) {
    const int count = benchSize(2000, 4);
    const bool together = state.range(0) == 1;
    Store store;
    auto db = store.open();
    QList<std::pair<QString, QByteArray>> entries;
    const QByteArray entry = dumpJson(entryOf(62 * 1024));
    for (int c = 0; c < count; ++c)
        entries.append({QStringLiteral("conv/%1").arg(c), entry});
    for (auto _ : state) {
        if (together) {
            runTask(db->writeSealedAll(madeContents(entries)), std::chrono::minutes(5));
            continue;
        }
        for (const auto &[name, bytes] : entries)
            runTask(db->writeSealed(name, bytes));
    }
    // Runs after the timed loop, so the reads do not count, and covers both modes because they
    // write the same names.
    for (const auto &[name, bytes] : entries)
        if (runTask(db->readSealed(name)) != bytes) {
            state.SkipWithError("an entry did not read back whole");
            break;
        }
    state.SetBytesProcessed(state.iterations() * count * entry.size());
}

} // namespace

BENCHMARK(BM_SaveConversations)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJson)->Arg(benchSize(1'000'000, 10'000))->Arg(benchSize(10'000'000, 100'000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJson)->Arg(benchSize(1'000'000, 10'000))->Arg(benchSize(10'000'000, 100'000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvictHundredThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJson)->Arg(benchSize(10'000'000, 100'000))->Unit(benchmark::kMillisecond);
// The iteration count is also the number of stall samples given to reportStalls: 5 here and 15 for
// the entry save, or 1 and 2 in a smoke run.
BENCHMARK(BM_LoopStallDuringCacheFill)->Iterations(benchSize(5, 1))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopStallDuringEntrySave)->Iterations(benchSize(15, 2))->Unit(benchmark::kMillisecond);
