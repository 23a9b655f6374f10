/*
 * Times message search and the reading of a sync page on generated data. The generators use fixed
 * seeds and a fixed date, so repeated calls give the same messages. conversations() feeds both
 * search benchmarks: one rebuilds its lists before each timed search, the other builds them once
 * and searches once before timing starts. syncPage() feeds both reading benchmarks, one starting
 * from JSON text and the other from the tree itself.
 */
#include "bench_run.h"
#include "api/message.h"
#include "state/message_search.h"
#include "api/json.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

const QDateTime now(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

// Chat-like French text: words with accents, ligatures, typographic apostrophes
// and the odd emoji or line break, 4 to 60 words long (about 25 on average).
QString chatText(std::mt19937 &random) {
    // The search queries below depend on these words: bonjour is among them and introuvable is
    // not. An entry listed twice, such as à, is drawn twice as often.
    static const QStringList words = {
        u"bonjour"_s, u"ça"_s, u"va"_s, u"très"_s, u"bien"_s, u"merci"_s, u"à"_s, u"demain"_s,
        u"l’été"_s, u"dernier"_s, u"on"_s, u"était"_s, u"chez"_s, u"Élodie"_s, u"pour"_s, u"le"_s,
        u"déjeuner"_s, u"et"_s, u"après"_s, u"nous"_s, u"sommes"_s, u"allés"_s, u"au"_s, u"cinéma"_s,
        u"c’est"_s, u"vraiment"_s, u"génial"_s, u"😀"_s, u"tu"_s, u"peux"_s, u"m’envoyer"_s, u"les"_s,
        u"photos"_s, u"du"_s, u"chef-d’œuvre"_s, u"de"_s, u"Noël"_s, u"réunion"_s, u"projet"_s,
        u"rendez-vous"_s, u"à"_s, u"quelle"_s, u"heure"_s, u"?"_s, u"d’accord"_s, u"\n"_s, u"fête"_s,
        u"Straße"_s, u"garçon"_s, u"naïf"_s, u"voilà"_s, u"réservé"_s, u"déjà"_s, u"peut-être"_s,
    };
    // Both bounds are inclusive, so a text has 4 to 46 entries and the last index to pick is
    // size() - 1.
    std::uniform_int_distribution<int> count(4, 46);
    std::uniform_int_distribution<qsizetype> pick(0, words.size() - 1);
    QStringList sentence;
    for (int i = count(random); i > 0; --i)
        sentence.append(words[pick(random)]);
    return sentence.join(u' ');
}

QList<QList<Message>> conversations(int total, int perConversation) {
    std::mt19937 random(20260115);
    QList<QList<Message>> lists;
    for (int id = 1; id <= total; ++id) {
        // A new list starts at ids 1, 501 and 1001 when perConversation is 500. The list is
        // appended before conversationId is taken from lists.size(), so message 501 belongs to
        // conversation 2.
        if ((id - 1) % perConversation == 0)
            lists.append(QList<Message>());
        Message message;
        message.id = id;
        message.conversationId = lists.size();
        message.kind = QStringLiteral("text");
        message.text = chatText(random);
        message.createdAt = now.addSecs(-60LL * (total - id));
        lists.last().append(message);
    }
    return lists;
}

// A sync page: every message sealed, a third with an attachment, some with reactions.
Json syncPage(int count) {
    std::mt19937 random(87);
    // The standard does not allow char as the type of this distribution, so an int from 0 to 255
    // is drawn and cast.
    std::uniform_int_distribution<int> byte(0, 255);
    Json messages = Json::array();
    for (int id = 1; id <= count; ++id) {
        QByteArray sealed(180, Qt::Uninitialized);
        for (char &b : sealed)
            b = char(byte(random));
        // Ids cycle through 40 conversations and 7 senders, and every fifth message replies to the
        // one before it, so 5 replies to 4. In Base64 the 180 bytes become 240 characters and the
        // first 64 become 88.
        Json message = {
            {"id", id},
            {"conversation_id", 1 + id % 40},
            {"sender_id", 1 + id % 7},
            {"client_id", QStringLiteral("17000000%1-%2").arg(id).arg(id * 7919).toStdString()},
            {"kind", "text"},
            {"text", ""},
            {"attachments", Json::array()},
            {"reply_to_id", id % 5 == 0 ? Json(id - 1) : Json()},
            {"forwarded", false},
            {"reactions", Json::array()},
            {"created_at", now.addSecs(id).toString(Qt::ISODateWithMs).toStdString()},
            {"edited_at", nullptr},
            {"deleted_at", nullptr},
            {"expires_at", nullptr},
            {"seq", id},
            {"e2ee",
             {{"epoch", 3},
              {"device_id", 12},
              {"version", 2},
              {"ciphertext", sealed.toBase64().toStdString()},
              {"signature", sealed.left(64).toBase64().toStdString()}}},
        };
        // Attachment ids derive from the message id, 30 and 31 for message 3, so they do not
        // collide between messages. Message 12 gets both an attachment and reactions.
        if (id % 3 == 0)
            message["attachments"].push_back({{"id", id * 10}, {"name", "IMG_2041.jpg"}, {"mime", "image/jpeg"},
                                              {"size", 2483112}, {"width", 3024}, {"height", 4032},
                                              {"thumbnail_id", id * 10 + 1}});
        if (id % 4 == 0)
            message["reactions"].push_back({{"emoji", "👍"}, {"user_ids", {1, 2, 3}}});
        messages.push_back(std::move(message));
    }
    return {{"messages", messages}, {"has_more", true}};
}

// Averages the text length in UTF-16 units, where the emoji counts as two. range(0) must be the
// number of messages in the lists, since it is the divisor.
void foldedCounters(benchmark::State &state, const QList<QList<Message>> &lists) {
    qint64 units = 0;
    for (const auto &list : lists)
        for (const auto &message : list)
            units += QString(message.text).size();
    state.counters["messages"] = double(state.range(0));
    state.counters["avg_units"] = double(units) / double(state.range(0));
}

// First search over messages that were never searched: every text is folded.
void BM_SearchMessagesFirstSearch(benchmark::State &state) {
    const int total = int(state.range(0));
    QList<QList<Message>> lists;
    for (auto _ : state) {
        // The pause covers building the new lists and releasing those of the previous pass. The
        // last lists outlive the loop for foldedCounters().
        state.PauseTiming();
        lists = conversations(total, 500);
        state.ResumeTiming();
        benchmark::DoNotOptimize(searchMessages(lists, QStringLiteral("cinema"), now));
    }
    foldedCounters(state, lists);
}
BENCHMARK(BM_SearchMessagesFirstSearch)->Arg(benchSize(100000, 1000))->Unit(benchmark::kMillisecond)->Iterations(5);

// Later searches reuse the folded texts. Queries: frequent, rare, accented, absent.
void BM_SearchMessagesRepeated(benchmark::State &state, const QString &query) {
    const QList<QList<Message>> lists = conversations(int(state.range(0)), 500);
    // This untimed search pays for the folding; without it the first timed pass would.
    searchMessages(lists, QStringLiteral("warm"), now);
    qsizetype hits = 0;
    for (auto _ : state)
        hits = searchMessages(lists, query, now).size();
    state.counters["hits"] = double(hits);
    foldedCounters(state, lists);
}
BENCHMARK_CAPTURE(BM_SearchMessagesRepeated, frequent, QStringLiteral("bonjour"))
    ->Arg(benchSize(100000, 1000))->Unit(benchmark::kMillisecond);
// The query differs from the listed word in its capitals and its straight apostrophe, so a match
// on that word depends on the folding.
BENCHMARK_CAPTURE(BM_SearchMessagesRepeated, accented, QStringLiteral("CHEF-D'ŒUVRE de"))
    ->Arg(benchSize(100000, 1000))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchMessagesRepeated, absent, QStringLiteral("introuvable"))
    ->Arg(benchSize(100000, 1000))->Unit(benchmark::kMillisecond);

// Reading one sync page: the JSON text parsed, then every message read.
void BM_ReadSyncPage(benchmark::State &state) {
    // The text is made before the loop, so writing JSON is not timed; freeing the tree and the
    // messages is.
    const QByteArray text = dumpJson(syncPage(int(state.range(0))));
    for (auto _ : state) {
        const Json page = parseJson(text);
        QList<Message> messages;
        messages.reserve(qsizetype(page["messages"].size()));
        for (const Json &message : page["messages"])
            messages.append(Message::fromJson(message));
        benchmark::DoNotOptimize(messages);
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ReadSyncPage)->Arg(benchSize(10000, 100))->Unit(benchmark::kMillisecond);

// The same page, Message::fromJson alone.
void BM_MessageFromJson(benchmark::State &state) {
    // The tree is built once outside the loop, so compared with BM_ReadSyncPage the parsing and
    // the freeing of the tree drop out.
    const Json page = syncPage(int(state.range(0)));
    for (auto _ : state) {
        QList<Message> messages;
        messages.reserve(qsizetype(page["messages"].size()));
        for (const Json &message : page["messages"])
            messages.append(Message::fromJson(message));
        benchmark::DoNotOptimize(messages);
    }
}
BENCHMARK(BM_MessageFromJson)->Arg(benchSize(10000, 100))->Unit(benchmark::kMillisecond);

}  // namespace
