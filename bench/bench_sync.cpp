#include "../tests/service/conversation_routes.h"
#include "../tests/service/loopback_service.h"
#include "../tests/support/memory_secure_storage.h"
#include "../tests/support/run_task.h"
#include "api/api_client.h"
#include "crypto/e2ee_service.h"
#include "crypto/key_pairs.h"
#include "crypto/signed_inputs.h"
#include "state/app_state.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <list>
#include <thread>
#include "bench_run.h"
#include "bench_state_service.h"
#include "loop_stall_meter.h"
#include "process_memory.h"

// A full sync of 2,000 conversations and 50,000 sealed messages, as the
// application runs it (sync pages over HTTP, merge, then opening on the
// worker threads), against its floor: checking the same messages' signatures
// on as many threads. Beside them the dispatch of 10,000 realtime message
// events, and the bare JSON parse of the same bytes. Times and rates are
// wall-clock; the CPU time is the event loop's alone.

namespace {

const int conversationCount = benchSize(2000, 4);
const int syncMessageCount = benchSize(50000, 40);
const int eventCount = benchSize(10000, 20);
// Messages per sync page; every page carries all conversations, as the service's do.
const int pageSize = benchSize(10000, 10);

// One signed-in application with its encryption keys activated.
struct Client {
    MemorySecureStorage secrets;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;
};

// Runs the event loop until the condition holds. It sleeps while no event
// comes, so that the CPU time of the benchmarks is the loop's own work.
template <typename Condition>
bool spinUntil(Condition condition, qint64 limitMs = 600000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// What checking one message's signature takes, read from the message beforehand.
struct SignedInput {
    QByteArray signerKey;
    QByteArray input;
    QByteArray signature;
};

// The folder of the sealed world's files, removed at exit.
QTemporaryDir &worldFolder() {
    static QTemporaryDir folder;
    return folder;
}

// Alice seals messages in 2,000 conversations with Bob; Bob holds the
// conversation keys and Alice's device key once the first opening is done.
// The service runs on a thread of its own and answers Bob's syncs with the
// sealed messages in pages.
struct SealedWorld {
    SealedWorld() {
        Client &alice = signIn(QStringLiteral("alice"));
        Client &bob = signIn(QStringLiteral("bob"));
        reader = bob.state.get();
        Json conversations = Json::array();
        std::vector<Conversation> opened;
        for (int c = 0; c < conversationCount; ++c) {
            const qint64 id = service.call([&](LoopbackService &s) {
                return s.conversations().create(QStringLiteral("group"), {aliceId, bobId}, QStringLiteral("g%1").arg(c));
            });
            const QString path = QStringLiteral("/api/conversations/%1").arg(id);
            const Conversation plain = Conversation::fromJson(runTask(alice.state->api().get(path)));
            const Json withEpoch = runTask(alice.state->e2ee().newEpoch(plain));
            conversations.push_back(withEpoch);
            opened.push_back(Conversation::fromJson(withEpoch));
        }
        qint64 nextId = 1;
        const auto sealedMessages = [&](int count) {
            Json messages = Json::array();
            for (int m = 0; m < count; ++m) {
                const Conversation &conversation = opened[size_t(m % conversationCount)];
                const qint64 id = nextId++;
                const QString clientId = QStringLiteral("c-%1").arg(id);
                const Json content{{"text", "Rendez-vous demain à 9 h devant la gare, je prends les billets."},
                                   {"attachments", Json::array()}};
                messages.push_back(Json{{"id", id},
                                        {"conversation_id", conversation.id},
                                        {"sender_id", aliceId},
                                        {"client_id", clientId.toStdString()},
                                        {"kind", "text"},
                                        {"text", ""},
                                        {"created_at", "2026-03-01T08:00:00.000Z"},
                                        {"seq", id},
                                        {"e2ee", alice.state->e2ee().seal(conversation, content, clientId,
                                                                          QStringLiteral("text"))}});
            }
            return messages;
        };
        const Json messages = sealedMessages(syncMessageCount);
        syncPage = dumpJson(Json{{"conversations", conversations}, {"messages", messages}});
        makePages(conversations, messages);
        for (const Json &message : sealedMessages(eventCount))
            events.append(dumpJson(message));
        service.call([this](LoopbackService &s) {
            s.route("GET", QStringLiteral("/api/sync"), [this](const ServiceRequest &) {
                const int next = nextPage++;
                return next < int(pages.size()) ? pages[size_t(next)] : emptyPage;
            });
            return 0;
        });

        // The first opening fetches the keys; later ones find them held.
        fullSync();
        if (!spinUntil([this] { return reader->opening().isEmpty() && openedCount() == syncMessageCount; }))
            qFatal("the warm-up sync did not open every message");
        // One task for all: a task run per message leaves a timer behind each
        // for a while, and thousands of timers slow every timer of the loop.
        runTask(readSignedInputs(messages), std::chrono::minutes(5));
    }

    // The sync pages, each with every conversation and the contacts' lists.
    void makePages(const Json &conversations, const Json &messages) {
        const auto answer = [&conversations](Json slice, qint64 cursor, bool more) {
            const Json page{{"conversations", conversations}, {"messages", std::move(slice)},
                            {"contacts", Json::array()},      {"contact_requests", Json::object()},
                            {"cursor", cursor},               {"has_more", more}};
            return ServiceResponse::json(200, page);
        };
        for (size_t first = 0; first < messages.size(); first += size_t(pageSize)) {
            const size_t end = std::min(messages.size(), first + size_t(pageSize));
            const Json slice(messages.begin() + std::ptrdiff_t(first), messages.begin() + std::ptrdiff_t(end));
            pages.push_back(answer(slice, messages[end - 1]["id"].get<qint64>(), end < messages.size()));
        }
        emptyPage = answer(Json::array(), messages.back()["id"].get<qint64>(), false);
    }

    QCoro::Task<> readSignedInputs(Json messages) {
        for (const Json &element : messages) {
            const Message message = Message::fromJson(element);
            const auto keys = co_await reader->e2ee().openingKeys(message);
            if (!keys)
                qFatal("no keys to check a message with");
            const E2EEPayload &payload = *message.e2ee;
            const QByteArray aad = messageAad(message.conversationId, payload.epoch, message.senderId.value_or(0),
                                              payload.deviceId, message.clientId.value_or(QString()), message.kind,
                                              payload.version);
            signedInputs.push_back(
                SignedInput{keys->signerKey, messageSigInput(aad, payload.ciphertext), payload.signature});
        }
    }

    Client &signIn(const QString &name) {
        Client &client = clients.emplace_back();
        const qint64 userId = service.call([&name](LoopbackService &s) { return s.createUser(name); });
        (clients.size() == 1 ? aliceId : bobId) = userId;
        client.secrets.set(QStringLiteral("token"),
                           service.call([userId](LoopbackService &s) { return s.createToken(userId); }));
        client.prefs = Preferences::openFile(root.filePath(name + QStringLiteral(".ini")));
        client.api = std::make_unique<ApiClient>(service.call([](LoopbackService &s) { return s.baseUrl(); }));
        AppState::Options options;
        options.localFolder = root.filePath(name);
        options.systemLocales = QStringList{QStringLiteral("fr-FR")};
        client.state = std::make_unique<AppState>(*client.api, *client.prefs, client.secrets, Clock::system(), options);
        runTask(client.state->init());
        AppState &state = *client.state;
        spinUntil([&state] {
            return state.realtimeConnected() && !state.syncing() && state.e2ee().status() != E2EEStatus::unknown;
        });
        runTask(state.activateE2EE());
        return client;
    }

    // A full sync from the first page to the last, as the application runs it.
    void fullSync() {
        nextPage = 0;
        runTask(reader->sync(), std::chrono::minutes(5));
    }

    int openedCount() const {
        int opened = 0;
        for (const auto &[id, conversation] : reader->conversations())
            for (const Message &message : reader->messages(id))
                opened += message.e2eeState == E2EEState::open;
        return opened;
    }

    void forgetMessages() {
        for (const auto &[id, conversation] : reader->conversations())
            reader->setMessages(id, {});
        runTask(reader->flushNow());
    }

    // The world is never destroyed, its folder is: it goes at exit.
    QTemporaryDir &root = worldFolder();
    ServiceThread service;
    std::list<Client> clients;
    qint64 aliceId = 0;
    qint64 bobId = 0;
    AppState *reader = nullptr;
    QByteArray syncPage;
    std::vector<ServiceResponse> pages;
    ServiceResponse emptyPage;
    std::atomic<int> nextPage = 0;
    std::vector<SignedInput> signedInputs;
    QList<QByteArray> events;
};

SealedWorld &world() {
    // Never destroyed: the states cannot end after the application object went.
    static SealedWorld *instance = new SealedWorld;
    return *instance;
}

void useThreads(benchmark::State &state) { QThreadPool::globalInstance()->setMaxThreadCount(int(state.range(0))); }

void BM_FullSync(benchmark::State &state) {
    SealedWorld &w = world();
    useThreads(state);
    LoopStallMeter meter;
    qint64 loopNs = 0;
    qint64 wallNs = 0;
    double longestBusyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.forgetMessages();
        state.ResumeTiming();
        const qint64 loopBefore = threadCpuNs();
        QElapsedTimer wall;
        wall.start();
        meter.start();
        w.fullSync();
        spinUntil([&w] { return w.reader->opening().isEmpty(); });
        meter.stop();
        wallNs += wall.nsecsElapsed();
        loopNs += threadCpuNs() - loopBefore;
        longestBusyMs = std::max(longestBusyMs, meter.longestBusyMs());
    }
    // What the meter's own ticks cost the idle loop over as long a time:
    // each wake-up of the loop takes tens of microseconds of its CPU here.
    const std::chrono::milliseconds idleSample(1000);
    const qint64 idleBefore = threadCpuNs();
    meter.start();
    runEventsFor(idleSample);
    meter.stop();
    const double meterShare = double(threadCpuNs() - idleBefore) / double(idleSample.count() * 1000000);
    if (w.openedCount() != syncMessageCount)
        state.SkipWithError("not every message opened");
    state.counters["messages_per_s"] =
        benchmark::Counter(double(syncMessageCount), benchmark::Counter::kIsIterationInvariantRate);
    // The event loop's CPU time during one sync (the meter's share of it
    // beside), and its longest stretch.
    state.counters["loop_cpu_ms"] = double(loopNs) / 1e6 / double(state.iterations());
    state.counters["loop_busy_max_ms"] = longestBusyMs;
    state.counters["loop_meter_cpu_ms"] = meterShare * double(wallNs) / 1e6 / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * w.syncPage.size());
}

// The floor of a full sync: the signature checks of its messages on as many
// threads, with the signed inputs read beforehand.
void BM_FullSyncVerifyFloor(benchmark::State &state) {
    SealedWorld &w = world();
    const int threads = int(state.range(0));
    std::atomic<int> failures = 0;
    for (auto _ : state) {
        std::atomic<size_t> next = 0;
        const auto verifyRest = [&w, &next, &failures] {
            for (size_t i = next++; i < w.signedInputs.size(); i = next++) {
                const SignedInput &signedInput = w.signedInputs[i];
                if (!verifySignature(signedInput.signerKey, signedInput.input, signedInput.signature))
                    ++failures;
            }
        };
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(verifyRest);
        for (std::thread &worker : workers)
            worker.join();
    }
    if (failures > 0)
        state.SkipWithError("a signature did not verify");
    state.counters["messages_per_s"] =
        benchmark::Counter(double(w.signedInputs.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FullSyncBareParse(benchmark::State &state) {
    SealedWorld &w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseJson(w.syncPage));
    state.SetBytesProcessed(state.iterations() * w.syncPage.size());
}

void BM_DispatchMessageEvents(benchmark::State &state) {
    SealedWorld &w = world();
    useThreads(state);
    qint64 bytes = 0;
    for (const QByteArray &event : w.events)
        bytes += event.size();
    for (auto _ : state) {
        state.PauseTiming();
        w.forgetMessages();
        state.ResumeTiming();
        for (const QByteArray &event : w.events)
            w.reader->_onEvent(QStringLiteral("message"), parseJson(event));
        spinUntil([&w] { return w.reader->opening().isEmpty(); });
    }
    if (w.openedCount() != eventCount)
        state.SkipWithError("not every event opened");
    // What the process holds once the burst settled against what it still uses.
    runEventsFor(std::chrono::milliseconds(200));
    state.counters["heap_MiB"] = liveHeapMiB();
    state.counters["rss_MiB"] = residentMiB();
    state.counters["rss_per_heap"] = residentMiB() / liveHeapMiB();
    state.counters["events_per_s"] =
        benchmark::Counter(double(eventCount), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_DispatchBareParse(benchmark::State &state) {
    SealedWorld &w = world();
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QByteArray &event : w.events) {
            benchmark::DoNotOptimize(parseJson(event));
            bytes += event.size();
        }
    }
    state.SetBytesProcessed(bytes);
}

const int allCores = QThread::idealThreadCount();

// On one worker thread, two, and one per core, three runs each.
void onThreadCounts(benchmark::internal::Benchmark *runs) {
    runs->Arg(1)->Arg(2)->Arg(allCores)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace

BENCHMARK(BM_FullSync)->Apply(onThreadCounts);
BENCHMARK(BM_FullSyncVerifyFloor)->Apply(onThreadCounts);
BENCHMARK(BM_FullSyncBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatchMessageEvents)->Apply(onThreadCounts);
BENCHMARK(BM_DispatchBareParse)->Unit(benchmark::kMillisecond);
