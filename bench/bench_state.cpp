#include "../tests/service/conversation_routes.h"
#include "../tests/support/memory_secure_storage.h"
#include "../tests/support/run_task.h"
#include "api/api_client.h"
#include "state/app_state.h"
#include "state/stored_account.h"
#include "storage/local_db.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "bench_run.h"
#include "bench_state_service.h"
#include "sealed_message.h"
#include "loop_stall_meter.h"
#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <time.h>

// Start of the application state from a cached account of 2,000
// conversations holding 200,000 messages, and a full save of it, against
// reading the same files from disk.

namespace {

const int conversationCount = benchSize(2000, 4);
const int messagesPerConversation = benchSize(100, 5);

// One cached account on disk, shared by every benchmark of the run.
struct CachedAccount {
    CachedAccount() {
        userId = service.call([](LoopbackService &s) { return s.createUser(QStringLiteral("alice")); });
        token = service.call([this](LoopbackService &s) { return s.createToken(userId); });
        baseUrl = service.call([](LoopbackService &s) { return s.baseUrl(); });
        prefs = Preferences::openFile(root.filePath(QStringLiteral("preferences.ini")));
        secrets.set(QStringLiteral("token"), token);

        LocalDb::OpenOptions options;
        options.folder = folder();
        const std::shared_ptr<LocalDb> db = runTask(LocalDb::open(*prefs, secrets, Clock::system(), options));
        StoredAccount stored;
        stored.me = Me::fromJson(service.call([this](LoopbackService &s) { return s.user(userId); }));
        for (int n = 0; n < conversationCount; ++n) {
            // The service knows every cached conversation, so that the sync
            // after the start keeps them.
            const auto [peer, c] = service.call([this, n](LoopbackService &s) {
                const qint64 bob = s.createUser(QStringLiteral("bob%1").arg(n));
                return std::pair(bob, s.conversations().create(QStringLiteral("direct"), {userId, bob}));
            });
            conversationIds.append(c);
            const Json conversation{
                {"id", c},
                {"kind", "direct"},
                {"e2ee", true},
                {"key_epoch", 3},
                {"created_at", "2026-01-02T10:00:00.000Z"},
                {"members", Json::array({Json{{"user_id", userId}, {"display_name", "Alice"}, {"joined_at", "2026-01-02T10:00:00Z"}},
                                         Json{{"user_id", peer}, {"display_name", "Bob"}, {"joined_at", "2026-01-02T10:00:00Z"}}})}};
            stored.conversations.insert({c, Conversation::fromJson(conversation)});
            stored.contacts.insert({peer, UserInfo::fromJson(Json{{"id", peer}, {"username", "bob"}, {"display_name", "Bob"}})});
            Json messages = Json::array();
            for (qint64 m = 0; m < messagesPerConversation; ++m) {
                const qint64 id = c * messagesPerConversation + m;
                messages.push_back(sealedMessage(id, c, m % 2 ? userId : peer));
            }
            const QByteArray bytes = dumpJson(messages);
            jsonBytes += bytes.size();
            runTask(db->writeSealed(QStringLiteral("conv/") + QString::number(c), bytes));
        }
        const QByteArray meta = dumpJson(stored.toMeta());
        jsonBytes += meta.size();
        runTask(db->writeSealed(QStringLiteral("meta"), meta));
    }

    QString folder() const { return root.filePath(QStringLiteral("quorel_local")); }

    std::unique_ptr<AppState> newState(ApiClient &api) {
        AppState::Options options;
        options.localFolder = folder();
        options.systemLocales = QStringList{QStringLiteral("fr-FR")};
        return std::make_unique<AppState>(api, *prefs, secrets, Clock::system(), options);
    }

    QTemporaryDir root;
    ServiceThread service;
    QString baseUrl;
    qint64 userId = 0;
    QString token;
    std::unique_ptr<Preferences> prefs;
    MemorySecureStorage secrets;
    QList<qint64> conversationIds;
    qint64 jsonBytes = 0;
};

// A state started from the cache, with the client it talks through.
struct StartedState {
    explicit StartedState(CachedAccount &account) : api(account.baseUrl), app(account.newState(api)) {
        runTask(app->init());
    }
    ~StartedState() { runTask(app->dispose()); }

    ApiClient api;
    std::unique_ptr<AppState> app;
};

CachedAccount &cachedAccount() {
    static CachedAccount account;
    return account;
}

// CPU time of the whole process (every thread), in milliseconds: on a loaded
// machine it tells the work done from the time spent waiting for a core.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void useThreads(benchmark::State &state) {
    QThreadPool::globalInstance()->setMaxThreadCount(int(state.range(0)));
}

void BM_StartFromCache(benchmark::State &state) {
    CachedAccount &account = cachedAccount();
    useThreads(state);
    double heldMiB = 0;
    double heldHeapMiB = 0;
    double residentPerHeap = 0;
    std::vector<double> stalls;
    std::vector<double> afterReadyStalls;
    std::vector<double> busyStalls;
    std::vector<double> afterReadyBusyStalls;
    double cpuToReadyMs = 0;
    // Whether a start reused memory the round before gave back to the
    // allocator or took fresh pages from the system, as a new process does:
    // on some machines the first touch of a page costs microseconds.
    std::vector<std::pair<double, long>> readyMsAndFaults;
    for (auto _ : state) {
        // The state of the round before is freed on the workers: counted from once it is gone.
        QThreadPool::globalInstance()->waitForDone();
        const double before = residentMiB();
        const double heapBefore = liveHeapMiB();
        ApiClient api(account.baseUrl);
        std::unique_ptr<AppState> app = account.newState(api);
        QElapsedTimer elapsed;
        LoopStallMeter meter;
        // From ready on: the first sync, the tasks it starts and whatever
        // else the start leaves on the loop, for a while after ready.
        LoopStallMeter afterReady;
        const qint64 afterReadyMs = benchSize(1500, 50);
        qint64 readyMs = 0;
        double cpuAtStartMs = 0;
        long faultsAtStart = 0;
        bool ready = false;
        QObject::connect(app.get(), &AppState::changed, app.get(), [&] {
            if (!ready && app->ready()) {
                ready = true;
                readyMs = elapsed.elapsed();
                state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
                cpuToReadyMs += processCpuMs() - cpuAtStartMs;
                readyMsAndFaults.emplace_back(double(elapsed.nsecsElapsed()) / 1e6, minorFaults() - faultsAtStart);
                stalls.push_back(meter.stop());
                busyStalls.push_back(meter.longestBusyMs());
                afterReady.start();
            }
        });
        cpuAtStartMs = processCpuMs();
        faultsAtStart = minorFaults();
        elapsed.start();
        meter.start();
        runTask(app->init());
        if (!ready || app->messages(account.conversationIds.front()).size() != messagesPerConversation) {
            state.SkipWithError("the cache was not restored");
            break;
        }
        QEventLoop settle;
        QTimer::singleShot(int(std::max<qint64>(0, readyMs + afterReadyMs - elapsed.elapsed())), &settle, &QEventLoop::quit);
        settle.exec();
        afterReadyStalls.push_back(afterReady.stop());
        afterReadyBusyStalls.push_back(afterReady.longestBusyMs());
        // What was freed goes back to the system on the workers: measured once they are done.
        QThreadPool::globalInstance()->waitForDone();
        heldMiB = residentMiB() - before;
        heldHeapMiB = liveHeapMiB() - heapBefore;
        residentPerHeap = residentMiB() / liveHeapMiB();
        runTask(app->dispose());
        app.reset();
        // The workers free what the state held: the next start begins once
        // they are idle, as a start of the program does.
        QThreadPool::globalInstance()->waitForDone();
    }
    reportStalls(state, std::move(stalls));
    reportStalls(state, std::move(afterReadyStalls), "after_ready_");
    // The same gaps counted in the CPU time of the loop's thread: on a loaded
    // machine the wall-clock gaps also hold the time other threads had its core.
    reportStalls(state, std::move(busyStalls), "busy_");
    reportStalls(state, std::move(afterReadyBusyStalls), "after_ready_busy_");
    // What start to ready cost in CPU, on all threads together (the service
    // beside the client, on a thread of its own, answers little before ready).
    const double starts = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["cpu_to_ready_ms"] = cpuToReadyMs / starts;
    // The starts that took fresh pages for at least half the heap they hold
    // (as the start of a new process does) and those that reused the pages
    // of the round before, each with their mean time to ready.
    const long heapPages = long(heldHeapMiB * 1048576.0 / double(sysconf(_SC_PAGESIZE)));
    double readyMs[2] = {0, 0};
    int count[2] = {0, 0};
    for (const auto &[ms, faults] : readyMsAndFaults) {
        const int fresh = faults >= heapPages / 2 ? 1 : 0;
        readyMs[fresh] += ms;
        ++count[fresh];
    }
    state.counters["fresh_heap_starts"] = count[1];
    state.counters["fresh_heap_ready_ms"] = count[1] > 0 ? readyMs[1] / count[1] : 0;
    state.counters["reused_heap_ready_ms"] = count[0] > 0 ? readyMs[0] / count[0] : 0;
    state.counters["json_MiB"] = double(account.jsonBytes) / 1048576.0;
    // The live heap that the started state holds, against the JSON it came
    // from; the resident growth also counts what the allocator keeps unused.
    state.counters["heap_held_MiB"] = heldHeapMiB;
    state.counters["heap_per_json"] = heldHeapMiB * 1048576.0 / double(account.jsonBytes);
    state.counters["rss_held_MiB"] = heldMiB;
    // What the process holds once started against what it uses (goal: at most 2).
    state.counters["rss_per_heap"] = residentPerHeap;
    state.counters["rss_MiB"] = residentMiB();
    state.SetBytesProcessed(state.iterations() * account.jsonBytes);
}

// A save in which every conversation changed: all entries are written again.
void BM_FullSave(benchmark::State &state) {
    CachedAccount &account = cachedAccount();
    useThreads(state);
    StartedState started(account);
    AppState &app = *started.app;
    for (auto _ : state) {
        state.PauseTiming();
        for (const qint64 c : account.conversationIds) {
            QList<Message> messages = app.messages(c);
            messages.last().seq += 1;
            app.setMessages(c, std::move(messages));
        }
        state.ResumeTiming();
        app.notifyListeners();
        runTask(app.flushNow());
    }
    state.SetBytesProcessed(state.iterations() * account.jsonBytes);
}

// A save just after a start from the cache, every conversation marked but
// none changed: only what changed is written again.
void BM_SaveUnchanged(benchmark::State &state) {
    CachedAccount &account = cachedAccount();
    useThreads(state);
    StartedState started(account);
    AppState &app = *started.app;
    std::vector<double> stalls;
    for (auto _ : state) {
        for (const qint64 c : account.conversationIds)
            app._markConv(c);
        app.notifyListeners();
        LoopStallMeter meter;
        meter.start();
        runTask(app.flushNow());
        stalls.push_back(meter.stop());
    }
    reportStalls(state, std::move(stalls));
}

// The text of every conversation entry of that account on one thread: the
// CPU side of a full save, without sealing or the disk.
void BM_EncodeEntries(benchmark::State &state) {
    QList<Message> messages;
    for (qint64 m = 0; m < messagesPerConversation; ++m)
        messages.append(Message::fromJson(sealedMessage(m + 1, 1, m % 2 ? 1 : 2)));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 bytes = 0;
    for (auto _ : state) {
        // Held until the iteration ends, as a save holds them until written.
        QList<std::optional<QByteArray>> entries;
        entries.reserve(conversationCount);
        bytes = 0;
        for (int c = 0; c < conversationCount; ++c) {
            entries.append(conversationEntry(messages, now));
            bytes += entries.back().value_or(QByteArray()).size();
        }
    }
    if (readConversationEntry(conversationEntry(messages, now).value_or(QByteArray())) != messages)
        state.SkipWithError("an entry did not read back whole");
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The heap that one cached message holds, field by field: messages read as a
// start reads them, then each field emptied in turn in all of them, what it
// gave back counted. "record" is the records themselves. A text read with a
// sealed payload shares the payload's block: it is counted under "sealed".
void BM_HeapPerMessage(benchmark::State &state) {
    const qsizetype count = benchSize(20000, 50);
    using Clear = void (*)(Message &);
    const std::pair<const char *, Clear> fields[] = {
        {"text", [](Message &m) { m.text = QString(); }},
        {"client_id", [](Message &m) { m.clientId = std::nullopt; }},
        {"reactions", [](Message &m) { m.reactions = {}; }},
        {"sealed", [](Message &m) { m.e2ee = std::nullopt; }},
        {"kind", [](Message &m) { m.kind = QString(); }},
        {"created_at", [](Message &m) { m.createdAt = QDateTime(); }},
    };
    std::int64_t jsonBytes = 0;
    for (auto _ : state) {
        QByteArray text = "[";
        for (qsizetype n = 0; n < count; ++n) {
            if (n > 0)
                text += ',';
            text += dumpJson(sealedMessage(n + 1, 1, n % 2 ? 1 : 2));
        }
        text += ']';
        jsonBytes = text.size() - 1;
        const double before = liveHeapMiB();
        std::optional<QList<Message>> messages = readConversationEntry(text);
        if (!messages || messages->size() != count) {
            state.SkipWithError("the messages did not read");
            return;
        }
        messages->squeeze();  // a start keeps its lists in the room they need
        const auto perMessage = [&](double from, double to) { return (from - to) * 1048576.0 / double(count); };
        double last = liveHeapMiB();
        state.counters["heap_per_message"] = perMessage(last, before);
        for (const auto &[name, clear] : fields) {
            for (Message &message : *messages)
                clear(message);
            const double now = liveHeapMiB();
            state.counters[name] = perMessage(last, now);
            last = now;
        }
        messages.reset();
        state.counters["record"] = perMessage(last, liveHeapMiB());
    }
    state.counters["sizeof_message"] = double(sizeof(Message));
    state.counters["json_per_message"] = double(jsonBytes) / double(count);
}

// The floor: the same files read from disk, nothing opened or decoded.
void BM_ReadFiles(benchmark::State &state) {
    CachedAccount &account = cachedAccount();
    qint64 total = 0;
    for (auto _ : state) {
        total = 0;
        QDirIterator files(account.folder(), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                total += file.readAll().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["disk_MiB"] = double(total) / 1048576.0;
    state.SetBytesProcessed(state.iterations() * total);
}

const int allCores = QThread::idealThreadCount();

}  // namespace

BENCHMARK(BM_StartFromCache)->Arg(1)->Arg(allCores)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullSave)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveUnchanged)->Arg(1)->Arg(allCores)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapPerMessage)->Iterations(1);
BENCHMARK(BM_EncodeEntries)->Unit(benchmark::kMillisecond);
