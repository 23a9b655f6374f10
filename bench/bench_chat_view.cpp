// A conversation of 100,000 messages in the message list: the time from
// making the view to its first frame, the frame times while scrolling from the
// newest message to the oldest, and the memory it takes, each beside a plain
// QListView of the same texts (word-wrapped, as a naive list would show them)
// in the same run. Runs under the offscreen platform; each frame is a
// synchronous repaint.
#include "bench_run.h"
#include "ended_fixture.h"
#include "signed_in_state.h"
#include "conversation_routes.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "run_task.h"

#include "api/api_client.h"
#include "screens/chat/list/message_list_view.h"
#include "state/app_state.h"
#include "storage/preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

const int kMessages = benchSize(100000, 200);
const QSize kWindow(1200, 800);

QString textOf(int i) {
    static const QStringList words{QStringLiteral("régate"), QStringLiteral("demain"), QStringLiteral("voile"),
                                   QStringLiteral("bateau"), QStringLiteral("😀"), QStringLiteral("https://example.org/x"),
                                   QStringLiteral("vent"), QStringLiteral("port"), QStringLiteral("équipe")};
    QString text = QStringLiteral("Message %1").arg(i);
    const int length = (i * 7919) % 60;  // from a few words to a paragraph
    for (int w = 0; w < length; ++w)
        text += QLatin1Char(' ') + words[(i + w) % words.size()];
    if (i % 97 == 0)
        text += QStringLiteral("\nsecond line\nthird line");
    return text;
}

// Resident memory of the process in MiB.
double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// A signed-in state holding one conversation of 100,000 messages.
struct Fixture : SignedInState {
    qint64 conversationId = 0;
    QStringList texts;

    Fixture() {
        const auto [me, peer, conversation] = signInWithConversation();
        conversationId = conversation;
        // The history as the local store would hold it.
        QList<Message> history;
        history.reserve(kMessages);
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-qint64(kMessages) * 300);
        for (int i = 1; i <= kMessages; ++i) {
            Message message;
            message.id = i;
            message.conversationId = conversationId;
            message.senderId = i % 3 == 0 ? me : peer;
            message.clientId = QStringLiteral("bench-%1").arg(i);
            message.kind = QStringLiteral("text");
            message.text = textOf(i);
            message.createdAt = start.addSecs(qint64(i) * 300);
            texts.append(message.text);
            history.append(std::move(message));
        }
        state->setMessages(conversationId, std::move(history));
        // The local store's save of the history runs before anything is timed.
        bool saved = false;
        const QMetaObject::Connection watch =
            QObject::connect(state.get(), &AppState::flushed, state.get(), [&saved] { saved = true; });
        state->notifyListeners();
        waitUntil([&saved] { return saved; }, std::chrono::seconds(120));
        // Later saves must not reach the flag, which ends here.
        QObject::disconnect(watch);
    }
};

EndedFixture<Fixture> shared;

Fixture &fixture() { return shared.get(); }

void frame(QWidget &widget) {
    widget.repaint();
    QCoreApplication::processEvents();
}

// A plain list of the same texts, wrapped, newest at the bottom.
struct PlainList {
    QStringListModel model;
    QListView view;
    PlainList() {
        model.setStringList(fixture().texts);
        view.setModel(&model);
        view.setWordWrap(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(kWindow);
    }
};

// The conversation's list in a window of the benchmark's size, shown and painted once.
struct ShownList {
    QWidget window;
    MessageListView *view;
    explicit ShownList(Fixture &f) : view(new MessageListView(*f.state, f.conversationId, &window)) {
        window.resize(kWindow);
        view->resize(kWindow);
        window.show();
        frame(window);
    }
};

void BM_OpenChatView(benchmark::State &run) {
    Fixture &f = fixture();
    const double before = residentMiB();
    double grown = 0;
    double measured = 0;
    for (auto _ : run) {
        const ShownList shown(f);
        grown = residentMiB() - before;
        measured = double(shown.view->measuredRows());
    }
    run.counters["rss_growth_MiB"] = grown;
    run.counters["rows_measured"] = measured;
}
BENCHMARK(BM_OpenChatView)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenPlainListView(benchmark::State &run) {
    const double before = residentMiB();
    double grown = 0;
    for (auto _ : run) {
        PlainList plain;
        plain.view.show();
        plain.view.scrollToBottom();
        frame(plain.view);
        grown = residentMiB() - before;
    }
    run.counters["rss_growth_MiB"] = grown;
}
BENCHMARK(BM_OpenPlainListView)->Unit(benchmark::kMillisecond)->Iterations(2);

// Scrolls from the newest end to the oldest message, half a screen per frame,
// and reports the frame times.
void scrollToOldest(benchmark::State &run, QAbstractScrollArea &area) {
    QList<double> frames;
    const double before = residentMiB();
    for (auto _ : run) {
        frames.clear();
        QScrollBar *bar = area.verticalScrollBar();
        const int step = std::max(1, area.viewport()->height() / 2);
        // The message list loads older pages as it goes: its range grows while scrolling.
        for (int guard = 0; guard < 1000000; ++guard) {
            if (guard > 0 && bar->value() <= bar->minimum())
                break;
            QElapsedTimer timer;
            timer.start();
            bar->setValue(bar->value() - step);
            area.viewport()->repaint();
            frames.append(timer.nsecsElapsed() / 1e6);
        }
    }
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (const double ms : frames)
        sum += ms;
    run.counters["frames"] = double(frames.size());
    run.counters["frame_mean_ms"] = frames.isEmpty() ? 0 : sum / double(frames.size());
    run.counters["frame_p99_ms"] = frames.isEmpty() ? 0 : frames[qsizetype(double(frames.size() - 1) * 0.99)];
    run.counters["frame_max_ms"] = frames.isEmpty() ? 0 : frames.last();
    run.counters["rss_growth_MiB"] = residentMiB() - before;
}

// Arg 1: in the season's look (on a winter date), where bubbles that start a run wear a cap of snow and the
// days stand on winter chips; arg 0: the decorations off.
void BM_ScrollChatView(benchmark::State &run) {
    Fixture &f = fixture();
    f.state->setSeasonalDecor(run.range(0) == 1);
    run.counters["winter"] = f.state->christmas() ? 1 : 0;
    const ShownList shown(f);
    MessageListView *view = shown.view;
    scrollToOldest(run, *view);
}
BENCHMARK(BM_ScrollChatView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A frame of scrolling back and forth over the newest four screens once
// their rows are measured and painted once: what a reader pays for each
// frame, with the decorations off (0) or in the season's look (1), where the
// caps of snow are drawn from their pictures.
void BM_ScrollChatViewFrame(benchmark::State &run) {
    Fixture &f = fixture();
    f.state->setSeasonalDecor(run.range(0) == 1);
    const ShownList shown(f);
    MessageListView *view = shown.view;
    QScrollBar *bar = view->verticalScrollBar();
    const int step = std::max(1, view->viewport()->height() / 2);
    const int span = benchSize(8, 4);  // half screens: the rows stay within the list's cache of pieces
    int position = 0;
    int direction = 1;
    const auto next = [&] {
        if (position + direction < 0 || position + direction > span)
            direction = -direction;
        position += direction;
        bar->setValue(bar->value() - direction * step);
        view->viewport()->repaint();
    };
    for (int i = 0; i < 2 * span; ++i)
        next();
    for (auto _ : run)
        next();
    run.counters["winter"] = f.state->christmas() ? 1 : 0;
}
BENCHMARK(BM_ScrollChatViewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScrollPlainListView(benchmark::State &run) {
    PlainList plain;
    plain.view.show();
    plain.view.scrollToBottom();
    frame(plain.view);
    scrollToOldest(run, plain.view);
}
BENCHMARK(BM_ScrollPlainListView)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (fixture().state->messages(fixture().conversationId).size() != kMessages) {
        fprintf(stderr, "fixture: %d messages loaded\n", int(fixture().state->messages(fixture().conversationId).size()));
        shared.end();
        return 1;
    }
    const int status = runBenchmarks(argc, argv);
    shared.end();
    return status;
}
