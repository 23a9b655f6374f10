// The conversation list pane over 2,000 conversations: building it, filtering
// it by a typed search, scrolling it end to end, and a live update, each
// beside a bare QListView of the same number of rows in the same run. Runs
// under the offscreen platform; each frame is a synchronous repaint.
#include "bench_run.h"
#include "ended_fixture.h"
#include "signed_in_state.h"
#include "conversation_routes.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "run_task.h"

#include "api/api_client.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/conversation_list_pane.h"
#include "state/app_state.h"
#include "widgets/app_shell.h"
#include "widgets/glass.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kConversations = benchSize(2000, 20);
const QSize kPane(360, 800);

QString titleOf(int i) {
    static const QStringList first{QStringLiteral("Élodie"), QStringLiteral("Marc"), QStringLiteral("Zoé"),
                                   QStringLiteral("Jürgen"), QStringLiteral("Giulia"), QStringLiteral("Équipe")};
    return first[i % first.size()] + QStringLiteral(" %1").arg(i);
}

// A signed-in state whose sync brought 2,000 conversations with one message each.
struct Fixture : SignedInState {
    qint64 me = 0;
    qint64 nextMessage = 1000000;

    Fixture() {
        me = service.createUser(QStringLiteral("alice"));
        QList<qint64> peers;
        for (int i = 0; i < 50; ++i)
            peers.append(service.createUser(QStringLiteral("peer%1").arg(i)));
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
        for (int i = 1; i <= kConversations; ++i) {
            const bool group = i % 5 == 0;
            const qint64 id = service.conversations().create(group ? QStringLiteral("group") : QStringLiteral("direct"),
                                                             {me, peers[i % peers.size()]},
                                                             group ? titleOf(i) : QString());
            auto &record = service.conversations().at(id);
            const Json body{{"kind", "text"},
                            {"text", QStringLiteral("Message numéro %1 à propos de la régate").arg(i).toStdString()}};
            service.conversations().addMessage(record, peers[i % peers.size()], body);
            record.messages.back()["created_at"] = start.addSecs(i * 600).toString(Qt::ISODateWithMs).toStdString();
        }
        signIn(me);
    }

    // A message as the realtime connection delivers it.
    void post(qint64 conversationId, const QDateTime &at, const QString &text) {
        const Json message{{"id", nextMessage},
                           {"conversation_id", conversationId},
                           {"sender_id", me + 1},
                           {"kind", "text"},
                           {"text", text.toStdString()},
                           {"created_at", at.toString(Qt::ISODateWithMs).toStdString()},
                           {"seq", nextMessage}};
        ++nextMessage;
        state->_onEvent(QStringLiteral("message"), message);
    }
};

EndedFixture<Fixture> shared;

Fixture &fixture() { return shared.get(); }

// Rows as tall as the pane's tiles.
class TallRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 76};
    }
};

// A bare list of the same rows and row height.
struct BareList {
    TallRows tall;
    QStringListModel model;
    QListView view;
    explicit BareList(QAbstractItemModel *source = nullptr) {
        QStringList rows;
        for (int i = 1; i <= kConversations; ++i)
            rows.append(titleOf(i));
        model.setStringList(rows);
        view.setModel(source ? source : &model);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setItemDelegate(&tall);
        view.resize(kPane);
    }
};

void frame(QWidget &widget) {
    widget.repaint();
    QCoreApplication::processEvents();
}

void BM_BuildPane(benchmark::State &run) {
    Fixture &f = fixture();
    for (auto _ : run) {
        QWidget window;
        window.resize(kPane);
        auto *pane = new ConversationListPane(*f.state, nullptr, std::nullopt, &window);
        pane->resize(kPane);
        window.show();
        frame(window);
        benchmark::DoNotOptimize(pane->model()->rowCount());
    }
}
BENCHMARK(BM_BuildPane)->Unit(benchmark::kMillisecond);

void BM_BuildBareList(benchmark::State &run) {
    for (auto _ : run) {
        BareList bare;
        bare.view.show();
        frame(bare.view);
    }
}
BENCHMARK(BM_BuildBareList)->Unit(benchmark::kMillisecond);

// Types "regate 12" one key at a time, a frame after each key, then clears it.
const QString kTyped = QStringLiteral("régate 12");

void BM_TypedSearchPane(benchmark::State &run) {
    Fixture &f = fixture();
    QWidget window;
    window.resize(kPane);
    auto *pane = new ConversationListPane(*f.state, nullptr, std::nullopt, &window);
    pane->resize(kPane);
    window.show();
    frame(window);
    for (auto _ : run) {
        for (int n = 1; n <= kTyped.size(); ++n) {
            pane->setSearch(kTyped.left(n));
            frame(window);
        }
        pane->setSearch({});
        frame(window);
    }
    run.counters["frames"] = double(kTyped.size() + 1);
}
BENCHMARK(BM_TypedSearchPane)->Unit(benchmark::kMillisecond);

void BM_TypedSearchBareList(benchmark::State &run) {
    QSortFilterProxyModel filter;
    BareList bare(&filter);
    filter.setSourceModel(&bare.model);
    filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
    bare.view.setModel(&filter);
    bare.view.show();
    frame(bare.view);
    for (auto _ : run) {
        for (int n = 1; n <= kTyped.size(); ++n) {
            filter.setFilterFixedString(kTyped.left(n));
            frame(bare.view);
        }
        filter.setFilterFixedString({});
        frame(bare.view);
    }
    run.counters["frames"] = double(kTyped.size() + 1);
}
BENCHMARK(BM_TypedSearchBareList)->Unit(benchmark::kMillisecond);

// Scrolls from the top to the end a third of a page per frame; the counter
// "frames" is the number of frames in one pass.
void scrollEndToEnd(benchmark::State &run, QAbstractItemView &area, QWidget &shown) {
    shown.show();
    frame(shown);
    area.doItemsLayout();
    QCoreApplication::processEvents();
    QScrollBar *bar = area.verticalScrollBar();
    const int step = std::max(1, area.viewport()->height() / 3);
    qint64 frames = 0;
    for (auto _ : run) {
        for (int value = 0; value <= bar->maximum(); value += step, ++frames) {
            bar->setValue(value);
            area.viewport()->repaint();
        }
        bar->setValue(0);
    }
    run.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}

void BM_ScrollPane(benchmark::State &run) {
    Fixture &f = fixture();
    QWidget window;
    window.resize(kPane);
    auto *pane = new ConversationListPane(*f.state, nullptr, std::nullopt, &window);
    pane->resize(kPane);
    scrollEndToEnd(run, *pane->list(), window);
}
BENCHMARK(BM_ScrollPane)->Unit(benchmark::kMillisecond);

void BM_ScrollBareList(benchmark::State &run) {
    BareList bare;
    scrollEndToEnd(run, bare.view, bare.view);
}
BENCHMARK(BM_ScrollBareList)->Unit(benchmark::kMillisecond);

// The narrow shell, where the list scrolls under the glass tab bar: each
// frame repaints the window, the bar blurring what passed under it. Beside
// it, the same window repainted with nothing changed: the bar only checks
// its backdrop ("blurs" counts the blurs per pass).
void glassShell(benchmark::State &run, bool scroll) {
    Fixture &f = fixture();
    QWidget window;
    window.resize(420, 800);
    auto *pane = new ConversationListPane(*f.state, nullptr, std::nullopt);
    auto *shell = new AppShell(*f.state, nullptr, ShellSection::chats, pane, false, &window);
    shell->resize(window.size());
    window.show();
    frame(window);
    auto *bar = shell->findChild<GlassPane *>(QStringLiteral("shell-bar"));
    QScrollBar *scrollBar = pane->list()->verticalScrollBar();
    const int step = std::max(1, pane->list()->viewport()->height() / 3);
    const int before = bar->backdrop().blurs();
    qint64 frames = 0;
    for (auto _ : run) {
        for (int value = 0; value <= std::min(scrollBar->maximum(), 60 * step); value += step, ++frames) {
            if (scroll)
                scrollBar->setValue(value);
            window.repaint();
        }
        scrollBar->setValue(0);
    }
    run.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    run.counters["blurs"] = benchmark::Counter(double(bar->backdrop().blurs() - before), benchmark::Counter::kAvgIterations);
}

void BM_ScrollUnderGlass(benchmark::State &run) { glassShell(run, true); }
BENCHMARK(BM_ScrollUnderGlass)->Unit(benchmark::kMillisecond);

void BM_RepaintStillGlass(benchmark::State &run) { glassShell(run, false); }
BENCHMARK(BM_RepaintStillGlass)->Unit(benchmark::kMillisecond);

// A message arrives in the oldest conversation: it moves to the top with its badge.
void BM_LiveUpdatePane(benchmark::State &run) {
    Fixture &f = fixture();
    QWidget window;
    window.resize(kPane);
    auto *pane = new ConversationListPane(*f.state, nullptr, std::nullopt, &window);
    pane->resize(kPane);
    window.show();
    frame(window);
    const QList<Conversation> listed = f.state->sortedConversations();
    int next = 0;
    QDateTime at = QDateTime::currentDateTimeUtc();
    for (auto _ : run) {
        at = at.addSecs(1);
        // The oldest conversation still below gets the message.
        f.post(listed[listed.size() - 1 - next].id, at, QStringLiteral("Nouveau message"));
        f.state->refreshUi();
        frame(window);
        next = (next + 1) % int(listed.size());
    }
}
BENCHMARK(BM_LiveUpdatePane)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The 2,000 conversations exist before anything is timed.
    if (fixture().state->sortedConversations().size() != kConversations) {
        fprintf(stderr, "fixture: %d conversations listed\n", int(fixture().state->sortedConversations().size()));
        shared.end();
        return 1;
    }
    const int status = runBenchmarks(argc, argv);
    shared.end();
    return status;
}
