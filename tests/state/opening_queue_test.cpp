#include "run_task.h"

#include "api/json.h"
#include "crypto/key_pairs.h"
#include "crypto/message_envelope.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"
#include "state/opening_queue.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr qint64 conversationId = 7;
constexpr qint64 senderId = 2;
constexpr qint64 deviceId = 3;

const SigningKey &device() {
    static const SigningKey key = SigningKey::generate();
    return key;
}

// A message sealed by the sender's device, and the keys that open it.
struct Sealed {
    Message message;
    E2EEService::OpeningKeys keys;
};

Sealed sealed(qint64 id, const QByteArray &plaintext, std::optional<qint64> migratedBy = std::nullopt) {
    Sealed result;
    result.keys = {secureRandomBytes(32), device().publicKey()};
    Message &message = result.message;
    message.id = id;
    message.conversationId = conversationId;
    message.senderId = senderId;
    message.clientId = QStringLiteral("c-%1").arg(id);
    message.kind = QStringLiteral("text");
    E2EEPayload payload;
    payload.epoch = 1;
    payload.deviceId = deviceId;
    payload.migratedBy = migratedBy;
    if (migratedBy)
        payload.legacyHash = QByteArray(32, 'h');
    const QByteArray aad =
        migratedBy ? migratedAad(conversationId, 1, id, senderId, *migratedBy, deviceId, message.kind)
                   : messageAad(conversationId, 1, senderId, deviceId, *message.clientId, message.kind, 0);
    payload.ciphertext = sealMessage(result.keys.key, aad, plaintext);
    payload.signature = device().sign(messageSigInput(aad, payload.ciphertext));
    message.e2ee = payload;
    return result;
}

Sealed sealedText(qint64 id, const std::string &text) {
    return sealed(id, dumpJson(Json{{"text", text}, {"attachments", Json::array()}}));
}

struct Arrival {
    qint64 messageId;
    OpeningOutcome outcome;
};

QCoro::Task<> openInto(OpeningQueue *queue, Message message, std::optional<E2EEService::OpeningKeys> keys,
                       OpeningOutcome known, std::vector<Arrival> *arrivals) {
    const qint64 id = message.id;
    OpeningOutcome outcome = co_await queue->open(std::move(message), std::move(keys), std::move(known));
    arrivals->push_back({id, std::move(outcome)});
}

// Opening 8 MiB under the sanitizers on a loaded machine takes tens of seconds.
bool waitFor(const std::vector<Arrival> &arrivals, size_t count) {
    waitUntil([&] { return arrivals.size() >= count; }, std::chrono::minutes(2));
    return arrivals.size() == count;
}

struct OpeningCase {
    const char *name;
    Sealed input;
    bool withKeys = true;
    OpeningOutcome known = {};
    E2EEState state;
    std::optional<Json> content = std::nullopt;
    std::optional<qint64> lostBy = std::nullopt;
};

TEST(OpeningQueueTest, EachOutcomeIsTheOneOfOpeningOnTheLoop) {
    QThreadPool workers;
    OpeningQueue queue(workers);
    const Json content{{"text", "bonjour"}, {"attachments", Json::array()}};

    Sealed forged = sealedText(2, "bonjour");
    forged.message.e2ee->signature[0] = char(forged.message.e2ee->signature[0] ^ 1);
    Sealed wrongKey = sealedText(3, "bonjour");
    wrongKey.keys.key = secureRandomBytes(32);
    Sealed otherSigner = sealedText(4, "bonjour");
    otherSigner.keys.signerKey = SigningKey::generate().publicKey();
    OpeningOutcome lost;
    lost.state = E2EEState::lost;
    lost.lostBy = 9;

    std::vector<OpeningCase> cases{
        {"opens", sealedText(1, "bonjour"), true, {}, E2EEState::open, content},
        {"forged signature fails", forged, true, {}, E2EEState::failed},
        {"wrong conversation key fails", wrongKey, true, {}, E2EEState::failed},
        {"another device's signature fails", otherSigner, true, {}, E2EEState::failed},
        {"content that is no object fails", sealed(5, "[1, 2]"), true, {}, E2EEState::failed},
        {"content that is no JSON fails", sealed(6, "pas du JSON"), true, {}, E2EEState::failed},
        // The legacy hash refuses content of the wrong types: left for a later try.
        {"migrated content of the wrong types stays pending", sealed(7, R"({"text": 5})", 4), true, {},
         E2EEState::pending},
        {"a migrated copy that does not match its hash fails", sealed(8, dumpJson(content), 4), true, {},
         E2EEState::failed},
        {"keys lost before the worker", sealedText(10, "x"), false, lost, E2EEState::lost, std::nullopt, 9},
        {"no key yet stays pending", sealedText(11, "x"), false, {}, E2EEState::pending},
    };
    std::vector<Arrival> arrivals;
    std::vector<QCoro::Task<>> running;
    for (const OpeningCase &c : cases) {
        std::optional<E2EEService::OpeningKeys> keys;
        if (c.withKeys)
            keys = c.input.keys;
        running.push_back(openInto(&queue, c.input.message, keys, c.known, &arrivals));
    }
    ASSERT_TRUE(waitFor(arrivals, cases.size()));

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(arrivals[i].messageId, cases[i].input.message.id) << "in the order queued";
        EXPECT_EQ(arrivals[i].outcome.state, cases[i].state);
        EXPECT_EQ(arrivals[i].outcome.content, cases[i].content);
        EXPECT_EQ(arrivals[i].outcome.lostBy, cases[i].lostBy);
        // The same message opened on the loop comes to the same.
        if (cases[i].withKeys) {
            OpeningOutcome onLoop;
            try {
                onLoop = {E2EEState::open, E2EEService::openSealed(cases[i].input.message, cases[i].input.keys), {}};
            } catch (...) {
                onLoop = failedOpening(cases[i].input.message.id, std::current_exception());
            }
            EXPECT_EQ(onLoop.state, cases[i].state);
            EXPECT_EQ(onLoop.content, cases[i].content);
        }
    }
}

TEST(OpeningQueueTest, OutcomesComeInTheOrderQueuedWhateverOrderTheWorkersEnd) {
    QThreadPool workers;
    workers.setMaxThreadCount(4);
    OpeningQueue queue(workers);
    // A long message first: the short ones after it end sooner on the other threads.
    std::vector<Sealed> messages{sealedText(1, std::string(8 * 1024 * 1024, 'a'))};
    for (qint64 id = 2; id <= 40; ++id)
        messages.push_back(sealedText(id, "court " + std::to_string(id)));
    OpeningOutcome noKey;

    std::vector<Arrival> arrivals;
    std::vector<QCoro::Task<>> running;
    for (const Sealed &s : messages) {
        // Every fifth has no key yet: it waits its turn all the same.
        std::optional<E2EEService::OpeningKeys> keys;
        if (s.message.id % 5 != 0)
            keys = s.keys;
        running.push_back(openInto(&queue, s.message, keys, noKey, &arrivals));
    }
    EXPECT_TRUE(arrivals.empty()) << "nothing opens on the loop";
    ASSERT_TRUE(waitFor(arrivals, messages.size()));

    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(arrivals[i].messageId, messages[i].message.id);
        EXPECT_EQ(arrivals[i].outcome.state, messages[i].message.id % 5 == 0 ? E2EEState::pending : E2EEState::open);
    }
    ASSERT_TRUE(arrivals[38].outcome.content);
    EXPECT_EQ(arrivals[38].outcome.content->at("text"), "court 39");
}

}  // namespace
