/*
 * Measures how fast one account opens messages that another sealed, with both encryption services
 * in this process. Alice starts an epoch and seals the messages into a vector, which is handed
 * directly to Bob. Bob opens them all once untimed, which proves that they open, and then again in
 * each timed pass.
 */
#include "api/api_client.h"
#include "api/conversation.h"
#include "api/message.h"
#include "conversation_routes.h"
#include "crypto/e2ee_service.h"
#include "loopback_service.h"
#include "run_task.h"
#include "test_keys.h"
#include "api/json.h"

#include <benchmark/benchmark.h>
#include "bench_run.h"

namespace {

const int messageCount = benchSize(5000, 20);

// One account's encryption service over a local store held in memory.
struct Device {
    // The two callbacks capture this to read and replace saved, so a Device must stay where it was
    // built. The token and the id are set before restore runs, so that it already acts as this
    // account.
    Device(LoopbackService &service, qint64 userId)
        : client(service.baseUrl()), saved(TestKeys::publish(service, userId).savedState()),
          e2ee(client, [this]() -> QCoro::Task<Json> { co_return saved; },
               [this](Json document) -> QCoro::Task<> {
                   saved = std::move(document);
                   co_return;
               }) {
        client.token = service.createToken(userId);
        e2ee.myId = userId;
        runTask(e2ee.restore());
    }

    // e2ee is declared last because it is built from client and its callbacks use saved: it is
    // created after both and destroyed before them.
    ApiClient client;
    Json saved;
    E2EEService e2ee;
};

// Opens the messages one after another and counts the successes; a message that does not open is
// left out of the count and the rest still run. Both arguments are references and must outlive the
// coroutine.
QCoro::Task<int> openAll(E2EEService &e2ee, const std::vector<Message> &messages) {
    int opened = 0;
    for (const Message &message : messages) {
        if (co_await e2ee.open(message))
            ++opened;
    }
    co_return opened;
}

// Messages per second that one member opens, signature check and decryption
// included, of 5,000 messages that another member sealed in one conversation
// (the epoch's key and the sender's device key already fetched).
void OpenSealedMessagesOfOneConversation(benchmark::State &state) {
    LoopbackService service;
    if (!service.listen()) {
        state.SkipWithError("the loopback service cannot listen");
        return;
    }
    const auto aliceId = service.createUser(QStringLiteral("alice"));
    const auto bobId = service.createUser(QStringLiteral("bob"));
    Device alice(service, aliceId);
    Device bob(service, bobId);
    const QList<qint64> members{aliceId, bobId};
    const auto conversationId = service.conversations().create(QStringLiteral("direct"), members);
    auto conversation = Conversation::fromJson(service.conversations().toJson(service.conversations().at(conversationId)));
    // Sealing below uses the conversation that newEpoch returns, in place of the one read from the
    // service.
    conversation = Conversation::fromJson(runTask(alice.e2ee.newEpoch(conversation)));

    std::vector<Message> messages;
    for (int index = 0; index < messageCount; ++index) {
        Message message;
        message.id = index + 1;
        message.conversationId = conversationId;
        message.senderId = aliceId;
        message.clientId = QStringLiteral("c-%1").arg(index);
        message.kind = QStringLiteral("text");
        const Json payload = {{"text", "Un message d'une longueur ordinaire, numéro " + std::to_string(index)},
                              {"attachments", Json::array()}};
        // The client id and the kind go into the seal, so both are set on the message before this
        // call.
        message.e2ee = E2EEPayload::fromJson(alice.e2ee.seal(conversation, payload, *message.clientId, message.kind));
        messages.push_back(std::move(message));
    }
    if (runTask(openAll(bob.e2ee, messages)) != messageCount) {
        state.SkipWithError("not every message opened");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize(runTask(openAll(bob.e2ee, messages)));
    state.SetItemsProcessed(state.iterations() * messageCount);
    // kIsRate divides the total by the elapsed time: 3 passes of 5,000 messages in 2 seconds give
    // 7,500.
    state.counters["messages_per_second"] =
        benchmark::Counter(double(state.iterations() * messageCount), benchmark::Counter::kIsRate);
}
BENCHMARK(OpenSealedMessagesOfOneConversation)->Unit(benchmark::kMillisecond);

} // namespace
