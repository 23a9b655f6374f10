// The conversation list pane over 2,000 conversations: building it, filtering
// it by a typed search, scrolling it end to end, and a live update, each
// beside a bare QListView of the same number of rows in the same run. Runs
// under the offscreen platform; each frame is a synchronous repaint.
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "run_task.h"

#include "api/api_client.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/conversation_list_pane.h"
#include "state/app_state.h"
#include "storage/preferences.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kConversations = 2000;
const QSize kPane(360, 800);

QString titleOf(int i) {
    static const QStringList first{QStringLiteral("Élodie"), QStringLiteral("Marc"), QStringLiteral("Zoé"),
                                   QStringLiteral("Jürgen"), QStringLiteral("Giulia"), QStringLiteral("Équipe")};
    return first[i % first.size()] + QStringLiteral(" %1").arg(i);
}

// A signed-in state holding 2,000 conversations with one message each.
struct Fixture {
    QTemporaryDir root;
    LoopbackService service;
    MemorySecureStorage secrets;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppState> state;
    qint64 me = 0;
    qint64 nextMessage = 1;

    Fixture() {
        service.listen();
        me = service.createUser(QStringLiteral("alice"));
        secrets.set(QStringLiteral("token"), service.createToken(me));
        prefs = Preferences::openFile(root.filePath(QStringLiteral("prefs.ini")));
        api = std::make_unique<ApiClient>(service.baseUrl());
        AppState::Options options;
        options.localFolder = root.filePath(QStringLiteral("local"));
        options.systemLocales = QStringList{QStringLiteral("en-GB")};
        state = std::make_unique<AppState>(*api, *prefs, secrets, Clock::system(), options);
        runTask(state->init());
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
        for (int i = 1; i <= kConversations; ++i) {
            Conversation conversation;
            conversation.id = i;
            conversation.kind = i % 5 == 0 ? QStringLiteral("group") : QStringLiteral("direct");
            conversation.title = i % 5 == 0 ? titleOf(i) : QString();
            conversation.createdAt = start;
            Member mine;
            mine.userId = me;
            mine.displayName = QStringLiteral("Alice");
            Member peer;
            peer.userId = 100000 + i;
            peer.displayName = titleOf(i);
            peer.lastDeliveredMessageId = 1;
            conversation.members = {mine, peer};
            state->_upsertConversation(conversation);
            post(i, start.addSecs(i * 60), QStringLiteral("Message numéro %1 à propos de la régate").arg(i));
        }
        state->refreshUi();
    }

    void post(qint64 conversationId, const QDateTime &at, const QString &text) {
        Message message;
        message.id = nextMessage++;
        message.conversationId = conversationId;
        message.senderId = 100000 + conversationId;
        message.kind = QStringLiteral("text");
        message.text = text;
        message.createdAt = at;
        message.seq = message.id;
        state->_upsertMessage(message);
    }
};

Fixture &fixture() {
    static Fixture shared;
    return shared;
}

// A bare list of the same rows and row height.
struct BareList {
    QStringListModel model;
    QListView view;
    explicit BareList(QAbstractItemModel *source = nullptr) {
        QStringList rows;
        for (int i = 1; i <= kConversations; ++i)
            rows.append(titleOf(i));
        model.setStringList(rows);
        view.setModel(source ? source : &model);
        view.setUniformItemSizes(true);
        view.setStyleSheet(QStringLiteral("QListView::item { height: 76px; }"));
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
void scrollEndToEnd(benchmark::State &run, QAbstractScrollArea &area, QWidget &shown) {
    shown.show();
    frame(shown);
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

// A message arrives in the oldest conversation: it moves to the top with its badge.
void BM_LiveUpdatePane(benchmark::State &run) {
    Fixture &f = fixture();
    QWidget window;
    window.resize(kPane);
    auto *pane = new ConversationListPane(*f.state, nullptr, std::nullopt, &window);
    pane->resize(kPane);
    window.show();
    frame(window);
    qint64 conversation = 1;
    QDateTime at = QDateTime::currentDateTimeUtc();
    for (auto _ : run) {
        at = at.addSecs(1);
        f.post(conversation, at, QStringLiteral("Nouveau message"));
        f.state->refreshUi();
        frame(window);
        conversation = conversation % kConversations + 1;
    }
}
BENCHMARK(BM_LiveUpdatePane)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
