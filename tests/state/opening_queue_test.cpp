/*
 * Checks that messages opened on worker threads come back with the outcomes that direct opening
 * gives, in the order queued, and in slices that leave the event loop room to run. Each test seals
 * its own messages, queues them through a small recorder and runs the loop until the expected
 * number of outcomes has arrived. The recorder's callbacks fill the list and the slice count that
 * the tests then read, so those are worth checking only after the wait.
 */
#include "run_task.h"

#include "api/json.h"
#include "crypto/key_pairs.h"
#include "crypto/message_envelope.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"
#include "state/opening_queue.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 conversationId = 7;
constexpr qint64 senderId = 2;
constexpr qint64 deviceId = 3;

// Generated at first use and shared by all the messages, so a signature fails just where a case
// tampers with it or swaps the signer's key.
const SigningKey &device() {
    static const SigningKey key = SigningKey::generate();
    return key;
}

// A message sealed by the sender's device, and the keys that open it.
struct Sealed {
    Message message;
    E2EEService::OpeningKeys keys;
};

// Builds a message in the order its parts depend on each other: identifiers, then the associated
// data made from them, then the ciphertext bound to that data, then a signature over both.
// Changing an identifier afterwards makes the message fail to open. Passing migratedBy gives a
// copy re-sealed by that user, with a legacy hash.
Sealed sealed(qint64 id, const QByteArray &plaintext, std::optional<qint64> migratedBy = std::nullopt) {
    Sealed result;
    // A fresh 32-byte key for each message, so one message's key does not open another.
    result.keys = {secureRandomBytes(32), device().publicKey()};
    Message &message = result.message;
    message.id = id;
    message.conversationId = conversationId;
    message.senderId = senderId;
    // Required for a message that is not migrated: its associated data is built from the client id
    // and dereferences it. A migrated one is bound to its message id instead.
    message.clientId = QStringLiteral("c-%1").arg(id);
    message.kind = QStringLiteral("text");
    E2EEPayload payload;
    payload.epoch = 1;
    payload.deviceId = deviceId;
    payload.migratedBy = migratedBy;
    // A filler of the right length that does not come from the content, so a well-formed migrated
    // copy fails its hash check.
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

// A queue whose outcomes are noted as they arrive, with the slices they came in.
struct NotingQueue {
    // The callbacks capture this, so a NotingQueue has to stay where it was built; copying or
    // moving it would leave them writing to the old object.
    explicit NotingQueue(QThreadPool &workers, Clock::Duration budget = std::chrono::milliseconds(4))
        : queue(
              workers, Clock::system(), budget,
              [this](const Opening &opening, OpeningOutcome outcome) {
                  arrivals.push_back({opening.message.id, std::move(outcome)});
              },
              [this] { ++slices; }) {}

    // The known outcome matters when there are no keys: it is what the queue then reports, pending
    // by default or lost when given so.
    void open(const Message &message, std::optional<E2EEService::OpeningKeys> keys, OpeningOutcome known = {}) {
        queue.open(Opening{message, std::move(keys), std::move(known)});
    }

    std::vector<Arrival> arrivals;
    int slices = 0;
    // Declared last so that it is destroyed first, while the list and the counter its callbacks
    // write to still exist.
    OpeningQueue queue;
};

// Opening 8 MiB under the sanitizers on a loaded machine takes tens of seconds.
bool waitFor(const std::vector<Arrival> &arrivals, size_t count) {
    // The wait's own result is dropped because the count decides: too few outcomes after the
    // timeout and too many both return false.
    waitUntil([&] { return arrivals.size() >= count; }, std::chrono::minutes(2));
    return arrivals.size() == count;
}

// The cases fill this by position, so a new field belongs at the end with a default. Text and
// lostBy default to what a message that did not open reports.
struct OpeningCase {
    const char *name;
    Sealed input;
    bool withKeys = true;
    OpeningOutcome known = {};
    E2EEState state;
    QString text = {};
    std::optional<qint64> lostBy = std::nullopt;
};

TEST(OpeningQueueTest, EachOutcomeIsTheOneOfOpeningOnTheLoop) {
    QThreadPool workers;
    NotingQueue noted(workers);
    const Json content{{"text", "bonjour"}, {"attachments", Json::array()}};

    Sealed forged = sealedText(2, "bonjour");
    // One flipped bit in the signature; ciphertext and keys stay right.
    forged.message.e2ee->signature[0] = char(forged.message.e2ee->signature[0] ^ 1);
    Sealed wrongKey = sealedText(3, "bonjour");
    // The signature still verifies, as it covers the ciphertext and not the key, so this case
    // reaches decryption and fails there.
    wrongKey.keys.key = secureRandomBytes(32);
    Sealed otherSigner = sealedText(4, "bonjour");
    // The reverse: the conversation key is right, but the signature is checked against a key that
    // did not make it.
    otherSigner.keys.signerKey = SigningKey::generate().publicKey();
    OpeningOutcome lost;
    lost.state = E2EEState::lost;
    // Must arrive unchanged in the outcome, which shows that the queue passes on what was known
    // before.
    lost.lostBy = 9;

    std::vector<OpeningCase> cases{
        {"opens", sealedText(1, "bonjour"), true, {}, E2EEState::open, QStringLiteral("bonjour")},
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
        {"keys lost before the worker", sealedText(10, "x"), false, lost, E2EEState::lost, QString(), 9},
        {"no key yet stays pending", sealedText(11, "x"), false, {}, E2EEState::pending},
    };
    for (const OpeningCase &c : cases) {
        std::optional<E2EEService::OpeningKeys> keys;
        if (c.withKeys)
            keys = c.input.keys;
        // All cases go into one queue, so failures, keyless messages and good ones also have to
        // keep their order among each other.
        noted.open(c.input.message, keys, c.known);
    }
    const std::vector<Arrival> &arrivals = noted.arrivals;
    ASSERT_TRUE(waitFor(arrivals, cases.size()));

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(arrivals[i].messageId, cases[i].input.message.id) << "in the order queued";
        EXPECT_EQ(arrivals[i].outcome.state, cases[i].state);
        EXPECT_EQ(arrivals[i].outcome.text, cases[i].text);
        EXPECT_TRUE(arrivals[i].outcome.attachments.isEmpty());
        EXPECT_EQ(arrivals[i].outcome.lostBy, cases[i].lostBy);
        // The same message opened on the loop comes to the same.
        if (cases[i].withKeys) {
            // Left out for cases without keys, since direct opening needs them.
            const OpeningOutcome onLoop = openedWith(cases[i].input.message, cases[i].input.keys);
            EXPECT_EQ(onLoop.state, cases[i].state);
            EXPECT_EQ(onLoop.text, cases[i].text);
        }
    }
}

TEST(OpeningQueueTest, OutcomesComeInTheOrderQueuedWhateverOrderTheWorkersEnd) {
    QThreadPool workers;
    // Set explicitly so that tasks overlap even on a machine with fewer cores.
    workers.setMaxThreadCount(4);
    NotingQueue noted(workers);
    // A long message first: the short ones after it, in later tasks, end sooner on the other threads.
    std::vector<Sealed> messages{sealedText(1, std::string(8 * 1024 * 1024, 'a'))};
    // Four batches' worth of messages, so that the work is spread over several tasks beside the
    // long one.
    for (qint64 id = 2; id <= 4 * qint64(OpeningQueue::batchSize); ++id)
        messages.push_back(sealedText(id, "court " + std::to_string(id)));

    for (const Sealed &s : messages) {
        // Every fifth has no key yet: it waits its turn all the same.
        std::optional<E2EEService::OpeningKeys> keys;
        // Ids 5, 10, 15 and so on go without keys and must come out pending in their place, not
        // ahead of the messages still being opened.
        if (s.message.id % 5 != 0)
            keys = s.keys;
        noted.open(s.message, keys);
    }
    const std::vector<Arrival> &arrivals = noted.arrivals;
    // The loop has not run since the messages were queued, so even finished work cannot have been
    // handed over yet.
    EXPECT_TRUE(arrivals.empty()) << "nothing opens on the loop";
    EXPECT_FALSE(noted.queue.idle());
    bool settled = false;
    // The queue and the flag are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures live in the lambda object.
    const auto settle = [](OpeningQueue *queue, bool *settled) -> QCoro::Task<> {
        co_await queue->settled();
        *settled = true;
    };
    // Begun while openings are outstanding, so it has something to wait for; the task is kept in a
    // variable until it finishes.
    QCoro::Task<> settling = settle(&noted.queue, &settled);
    ASSERT_TRUE(waitFor(arrivals, messages.size()));
    EXPECT_TRUE(waitUntil([&settled] { return settled; })) << "settled once the last outcome came";
    EXPECT_TRUE(noted.queue.idle());

    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(arrivals[i].messageId, messages[i].message.id);
        EXPECT_EQ(arrivals[i].outcome.state, messages[i].message.id % 5 == 0 ? E2EEState::pending : E2EEState::open);
    }
    // Ids start at 1, so index 38 holds message 39, which has keys because 39 % 5 is 4. The next
    // one, 40, would be pending and have no text.
    EXPECT_EQ(arrivals[38].outcome.text, QStringLiteral("court 39"));
}

// Outcomes that ended together are handed over in slices of the loop's
// budget: a timer runs between two slices, and the order holds.
TEST(OpeningQueueTest, OutcomesAreHandedOverInSlicesThatLetTheLoopRunBetweenThem) {
    struct BudgetCase {
        const char *name;
        Clock::Duration budget;
        bool sliced;
    };
    const std::vector<BudgetCase> cases{
        {"a spent budget hands one over a turn", Clock::Duration::zero(), true},
        {"a long budget hands them all over at once", std::chrono::minutes(1), false},
    };
    for (const BudgetCase &c : cases) {
        SCOPED_TRACE(c.name);
        QThreadPool workers;
        NotingQueue noted(workers, c.budget);
        // A long opening first, then fewer than a task's worth behind it: they
        // end before it and are handed over together once it ended.
        std::vector<Sealed> messages{sealedText(1, std::string(2 * 1024 * 1024, 'a'))};
        // Twenty short messages, 21 in all with the long one.
        for (qint64 id = 2; id <= 21; ++id)
            messages.push_back(sealedText(id, "tranche " + std::to_string(id)));
        for (const Sealed &s : messages)
            noted.open(s.message, s.keys);
        // Has to be checked before the loop runs, as the next turn starts the task for the others.
        EXPECT_EQ(workers.activeThreadCount(), 1) << "the first starts at once, those behind it at the next turn";
        QList<size_t> seen;
        QTimer sampler;
        // A zero interval fires on each turn of the loop, so every sample is the number of
        // outcomes handed over by that turn.
        QObject::connect(&sampler, &QTimer::timeout, [&] { seen.append(noted.arrivals.size()); });
        sampler.start(0);
        ASSERT_TRUE(waitFor(noted.arrivals, messages.size()));
        sampler.stop();

        // A sample from 1 to 20 shows that the loop ran in the middle of the handover. Samples of
        // 0 or 21 prove nothing, being taken before or after it.
        const bool sawPart = std::any_of(seen.cbegin(), seen.cend(),
                                         [&](size_t count) { return count > 0 && count < messages.size(); });
        EXPECT_EQ(sawPart, c.sliced);
        // The slice count must agree with the samples: more than one slice with no budget, a
        // single one with a minute.
        EXPECT_EQ(noted.slices > 1, c.sliced);
        // Splitting the handover must not disturb the order, so it is checked for both budgets.
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(noted.arrivals[i].messageId, messages[i].message.id);
    }
}

}  // namespace
