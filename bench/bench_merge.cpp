#include "bench_run.h"
#include "state/message_merge.h"
#include "state/stored_account.h"

#include <QDateTime>
#include <QList>

#include <algorithm>

#include <benchmark/benchmark.h>

// A conversation built by merging its messages one by one as a client meets
// them: mostly in order, every tenth arriving a few places late, every
// twentieth edited afterwards, then the sends of the user confirmed.

namespace {

const QDateTime sent(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

Message textMessage(qint64 id, qint64 seq) {
    Message m;
    m.id = id;
    m.conversationId = 1;
    m.senderId = 7;
    m.kind = QStringLiteral("text");
    m.text = QStringLiteral("Rendez-vous demain à 9 h devant la gare.");
    m.createdAt = sent.addSecs(id);
    m.seq = seq;
    return m;
}

// The arrivals of a conversation of `count` messages.
QList<Message> arrivals(qint64 count) {
    QList<Message> late;
    QList<Message> order;
    for (qint64 id = 1; id <= count; ++id) {
        (id % 10 == 0 ? late : order).append(textMessage(id, id));
        if (id % 10 == 5 && !late.isEmpty())
            order.append(late.takeFirst());
        if (id % 20 == 0)
            order.append(textMessage(id - 7, count + id));
    }
    order.append(late);
    return order;
}

void BM_MergeConversation(benchmark::State &state) {
    const qint64 count = state.range(0);
    const QList<Message> incoming = arrivals(count);
    const QDateTime now = sent.addDays(1);
    for (auto _ : state) {
        QList<Message> list;
        for (const Message &message : incoming)
            mergeMessage(list, message, now);
        if (list.size() != count || !std::is_sorted(list.begin(), list.end(), messageBefore))
            state.SkipWithError("the merged conversation is not in order");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * incoming.size());
}

}  // namespace

BENCHMARK(BM_MergeConversation)->Arg(benchSize(1000, 30))->Arg(benchSize(10000, 300))->Unit(benchmark::kMillisecond);
