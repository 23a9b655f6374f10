#include "two_clients.h"

#include "../tests/service/conversation_routes.h"
#include "../tests/support/run_task.h"
#include "api/api_client.h"
#include "crypto/e2ee_service.h"
#include "state/app_state.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <list>
#include "bench_run.h"

// Texts sent back to back from one signed-in application to another through
// the loopback service: sealing, pacing, posting, delivery over the realtime
// connection and opening on the other side, into a conversation that grows to
// 1,000 and to 10,000 messages. Reported: messages per second over the whole
// run and over its last 1,000 texts (the rate at that size), and the shares of
// the time spent sealing and opening (measured apart on the same texts).

namespace {

constexpr int tailCount = 1000;

int openTexts(const AppState &state, qint64 conversationId) {
    const QList<Message> messages = state.messages(conversationId);
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const Message &m) {
        return m.e2eeState == E2EEState::open && !m.text.isEmpty();
    }));
}

QCoro::Task<> sendCounted(AppState &state, qint64 conversationId, QString text, int &failures, int &ended) {
    try {
        co_await state.sendText(conversationId, text);
    } catch (const std::exception &) {
        ++failures;
    }
    ++ended;
}

void BM_TextsBetweenTwoClients(benchmark::State &run) {
    const int textCount = int(run.range(0));
    TwoClients two;
    AppState &alice = *two.clients.front().state;
    AppState &bob = *two.clients.back().state;
    double sealSeconds = 0;
    double openSeconds = 0;
    double totalSeconds = 0;
    double tailSeconds = 0;
    int failures = 0;
    for (auto _ : run) {
        int ended = 0;
        const qint64 id = two.service.conversations().create(
            QStringLiteral("group"), {two.clients.front().userId, two.clients.back().userId}, QStringLiteral("bench"));
        // The first text makes the epoch; the measure starts after it.
        runTask(alice.sendText(id, QStringLiteral("début")));
        waitUntil([&] { return openTexts(bob, id) == 1; });

        QElapsedTimer elapsed;
        elapsed.start();
        std::vector<QCoro::Task<>> sends;
        sends.reserve(textCount);
        for (int i = 0; i < textCount; ++i)
            sends.push_back(sendCounted(alice, id, QStringLiteral("message numéro %1 du banc d'essai").arg(i), failures, ended));
        // Counting bob's texts looks through his whole list: at most every 20 ms.
        QElapsedTimer sinceCount;
        sinceCount.start();
        int opened = 0;
        qint64 tailStart = textCount <= tailCount ? 0 : -1;
        const bool arrived = waitUntil(
            [&] {
                if (sinceCount.elapsed() >= 20) {
                    opened = openTexts(bob, id) - 1;
                    sinceCount.restart();
                    if (tailStart < 0 && opened >= textCount - tailCount)
                        tailStart = elapsed.nsecsElapsed();
                }
                return ended == textCount && opened == textCount;
            },
            std::chrono::minutes(10));
        totalSeconds += double(elapsed.nsecsElapsed()) / 1e9;
        tailSeconds += double(elapsed.nsecsElapsed() - std::max<qint64>(tailStart, 0)) / 1e9;
        if (!arrived)
            run.SkipWithError("not every text arrived");

        // The same work apart: sealing the texts, opening what bob received.
        const Conversation conversation = alice.conversations().at(id);
        elapsed.restart();
        for (int i = 0; i < textCount; ++i) {
            const Json content{{"text", QStringLiteral("message numéro %1 du banc d'essai").arg(i).toStdString()},
                               {"attachments", Json::array()}};
            benchmark::DoNotOptimize(alice.e2ee().seal(conversation, content, alice._newClientId(), QStringLiteral("text")));
        }
        sealSeconds += double(elapsed.nsecsElapsed()) / 1e9;
        const QList<Message> received = bob.messages(id);
        elapsed.restart();
        for (const Message &message : received)
            benchmark::DoNotOptimize(runTask(bob.e2ee().open(message)));
        openSeconds += double(elapsed.nsecsElapsed()) / 1e9 * textCount / std::max<qsizetype>(1, received.size());
    }
    run.counters["messages_per_s"] = benchmark::Counter(double(textCount) * double(run.iterations()) / totalSeconds);
    run.counters["last_1000_per_s"] =
        benchmark::Counter(double(std::min(textCount, tailCount)) * double(run.iterations()) / tailSeconds);
    run.counters["seal_share"] = sealSeconds / totalSeconds;
    run.counters["open_share"] = openSeconds / totalSeconds;
    run.counters["failed_sends"] = failures;
}

BENCHMARK(BM_TextsBetweenTwoClients)->Arg(benchSize(1000, 10))->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TextsBetweenTwoClients)->Arg(benchSize(10000, 20))->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
