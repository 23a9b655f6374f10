/*
 * Times one GET of a large JSON body through ApiClient against a loopback service set up in the
 * benchmark itself. The body is built and dumped once before the timed loop, so an iteration
 * covers the request, the transfer and, for one of the two content types, the decoding.
 * Subtracting one result from the other gives the cost of decoding.
 */
#include "api/api_client.h"
#include "loopback_service.h"
#include "run_task.h"
#include "api/json.h"

#include <benchmark/benchmark.h>
#include "bench_run.h"

namespace {

// About 5 MB of JSON: message-like records.
Json largeAnswer() {
    Json items = Json::array();
    for (int id = 0; std::ssize(items) < benchSize(33000, 100); ++id) {
        Json item = Json::object();
        item["id"] = id;
        item["sender_id"] = id % 17;
        item["created_at"] = "2026-01-15T12:00:00Z";
        // Plain letters need no JSON escaping. Written compactly, a record takes about 150 bytes,
        // so 33,000 of them come to about 5 MB.
        item["ciphertext"] = std::string(72, 'A' + id % 26);
        items.push_back(std::move(item));
    }
    Json answer = Json::object();
    answer["messages"] = std::move(items);
    return answer;
}

// Answers per second of ApiClient.get for a 5 MB answer. Argument 1: a JSON
// answer, decoded; argument 0: the same bytes as a non-JSON answer, so only
// the transfer is measured.
void ApiClientGetOfLargeAnswer(benchmark::State &state) {
    const QByteArray contentType = state.range(0) ? "application/json" : "application/octet-stream";
    LoopbackService service;
    if (!service.listen()) {
        state.SkipWithError("the loopback service cannot listen");
        return;
    }
    const auto body = dumpJson(largeAnswer());
    service.route("GET", QStringLiteral("/api/large"),
                  [&](const ServiceRequest &) { return ServiceResponse::bytes(200, contentType, body); });
    ApiClient client(service.baseUrl());
    client.token = service.createToken(service.createUser(QStringLiteral("bench")));

    for (auto _ : state) {
        const auto answer = runTask(client.get(QStringLiteral("/api/large")));
        // Using the size keeps the compiler from dropping the answer.
        benchmark::DoNotOptimize(answer.size());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * body.size());
    state.counters["answer_bytes"] = static_cast<double>(body.size());
}

} // namespace

// Rates are taken from wall time, because waiting for the transfer costs the calling thread little
// CPU time and would make them look too high.
BENCHMARK(ApiClientGetOfLargeAnswer)->ArgName("json")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
