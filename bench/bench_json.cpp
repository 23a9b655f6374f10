/*
 * Times the decoding of two JSON texts, a list of messages and a sync page, and then the reading
 * of records out of them. The first benchmark argument selects the text and the second the
 * decoder. BM_Decode checks only that the root is an array or an object, while BM_ReadRecords goes
 * on through readRecords() and compares the count with what the generators put in. A failed check
 * marks the run with an error.
 */
#include "api/conversation.h"
#include "api/json.h"
#include "api/json_document.h"
#include "api/message.h"
#include "bench_run.h"
#include "sealed_message.h"
#include "state/stored_account.h"

#include <QByteArray>
#include <QList>

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

// JSON decoding on the hot paths (a cached conversation entry and a sync
// page), with each candidate in one run: the `Json` tree the code writes
// with, Boost.JSON's tree, and the read-only document; then the same texts
// read into records from the tree and from the document.

namespace {

// These values are the second benchmark argument and also index the candidates table in
// setLabel(), so both must keep the same order.
enum Candidate { tree, boostTree, document };

const int entryMessages = benchSize(100, 3);
const int pageConversations = benchSize(50, 2);
const int pageMessages = benchSize(500, 4);

Json conversation(qint64 id) {
    return Json{{"id", id},
                {"kind", "direct"},
                {"created_at", "2026-01-02T10:00:00Z"},
                {"members", Json::array({Json{{"user_id", 1}, {"display_name", "Alice"}, {"joined_at", "2026-01-02T10:00:00Z"}},
                                         Json{{"user_id", id + 1}, {"display_name", "Bob"}, {"joined_at", "2026-01-02T10:00:00Z"}}})}};
}

// A conversation entry as the local store holds it.
QByteArray cachedEntry() {
    QList<Message> messages;
    // Ids start at 1 because readRecords() counts a record only when its id is above 0.
    for (int id = 1; id <= entryMessages; ++id)
        messages.append(Message::fromJson(sealedMessage(id, 1, 12)));
    return *conversationEntry(messages, QDateTime::fromSecsSinceEpoch(0));
}

// One page of a full sync.
QByteArray syncPage() {
    Json page{{"conversations", Json::array()}, {"messages", Json::array()}, {"contacts", Json::array()},
              {"contact_requests", Json{{"incoming", Json::array()}, {"outgoing", Json::array()}}},
              {"cursor", pageMessages}, {"has_more", true}};
    for (int id = 1; id <= pageConversations; ++id)
        page["conversations"].push_back(conversation(id));
    // The second argument cycles through 1 to pageConversations, the ids created above: with 50,
    // message 49 gets 50 and message 50 gets 1.
    for (int id = 1; id <= pageMessages; ++id)
        page["messages"].push_back(sealedMessage(id, id % pageConversations + 1, 12));
    return dumpJson(page);
}

// Both texts are built on the first call and kept until exit, so the returned reference stays
// valid. The benchmarks call this before their loops, which keeps the building out of the timing.
const QByteArray &input(int which) {
    static const QByteArray entry = cachedEntry();
    static const QByteArray page = syncPage();
    return which == 0 ? entry : page;
}

// The number of records a text holds: messages of an entry, conversations
// and messages of a page.
qsizetype readRecords(JsonNode root) {
    // An array root is an entry of messages; anything else is read as a page. Each comparison adds
    // 1 or 0, so a record that lost its id shows up as a shortfall.
    if (root.isArray()) {
        qsizetype count = 0;
        for (const JsonNode element : root.elements())
            count += Message::fromJson(element).id > 0;
        return count;
    }
    qsizetype count = 0;
    for (const JsonNode element : root.find("conversations").elements())
        count += Conversation::fromJson(element).id > 0;
    for (const JsonNode element : root.find("messages").elements())
        count += Message::fromJson(element).id > 0;
    return count;
}

// At full size a page must give 50 + 500 = 550 records, in a smoke run 2 + 4 = 6.
qsizetype expectedRecords(int which) { return which == 0 ? entryMessages : pageConversations + pageMessages; }

void setLabel(benchmark::State &state) {
    static const char *const inputs[] = {"entry", "sync page"};
    static const char *const candidates[] = {"Json tree", "Boost.JSON tree", "document"};
    state.SetLabel(std::string(inputs[state.range(0)]) + ", " + candidates[state.range(1)]);
}

void BM_Decode(benchmark::State &state) {
    const QByteArray &text = input(int(state.range(0)));
    setLabel(state);
    for (auto _ : state) {
        // Each result lives in its case's block, so the time of a pass includes destroying it as
        // well as parsing.
        switch (Candidate(state.range(1))) {
        case tree: {
            const Json parsed = parseJson(text);
            if (!parsed.is_array() && !parsed.is_object())
                state.SkipWithError("not decoded");
            break;
        }
        case boostTree: {
            // Malformed input throws here, so the check below only rejects a root of another kind.
            const boost::json::value parsed = boost::json::parse(boost::json::string_view(text.constData(), std::size_t(text.size())));
            if (!parsed.is_array() && !parsed.is_object())
                state.SkipWithError("not decoded");
            break;
        }
        case document: {
            const JsonDocument parsed(text);
            if (!parsed.root().isArray() && !parsed.root().isObject())
                state.SkipWithError("not decoded");
            break;
        }
        }
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_ReadRecords(benchmark::State &state) {
    const int which = int(state.range(0));
    const QByteArray &text = input(which);
    setLabel(state);
    for (auto _ : state) {
        qsizetype count = 0;
        if (state.range(1) == tree) {
            const Json parsed = parseJson(text);
            count = readRecords(parsed);
        } else {
            const JsonDocument parsed(text);
            count = readRecords(parsed.root());
        }
        if (count != expectedRecords(which))
            state.SkipWithError("records were lost");
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["records_per_second"] =
        benchmark::Counter(double(state.iterations() * expectedRecords(which)), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Decode)->ArgsProduct({{0, 1}, {tree, boostTree, document}});
// boostTree is left out because BM_ReadRecords has no branch for it and would run it as document.
BENCHMARK(BM_ReadRecords)->ArgsProduct({{0, 1}, {tree, document}});
