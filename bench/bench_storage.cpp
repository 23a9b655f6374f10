#include "../tests/support/memory_secure_storage.h"
#include "../tests/support/run_task.h"
#include "storage/local_db.h"
#include "storage/preferences.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 cacheLimit = 104857600;
constexpr int cachedEntries = 100000;

struct Store {
    Store() {
        preferences = Preferences::openFile(folder.filePath(QStringLiteral("preferences.json")));
        preferences->setInt(QStringLiteral("cache_limit_bytes"), cacheLimit);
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
    const qint64 rowSize = cacheLimit / cachedEntries;
    for (int i = 0; i < cachedEntries; ++i) {
        std::string id = "a";
        id += std::to_string(i);
        rows[id] = Json::array({rowSize, i});
    }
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
        db.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_WriteJson)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJson)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvictHundredThousand)->Unit(benchmark::kMillisecond);
