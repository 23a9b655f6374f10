// An open conversation left alone, in the winter season's look (1) or with
// the decorations off (0): the share of a core the process takes while its
// event loop runs for a few seconds, how much of the window the message list
// repaints each second, how often the garland paints and the composer's glass
// blurs what lies behind it, and the processor time of each frame of the snow.
// Runs under the offscreen platform at a window's size.
#include "bench_run.h"
#include "conversation_routes.h"
#include "ended_fixture.h"
#include "run_task.h"
#include "signed_in_state.h"

#include "screens/chat/chat_view.h"
#include "screens/chat/list/message_list_view.h"
#include "seasonal/frame_clock.h"
#include "seasonal/snow_fall.h"
#include "widgets/glass.h"

#include <QApplication>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

const QSize kWindow(1200, 800);

// A signed-in state holding one conversation of a few screens of messages.
struct Fixture : SignedInState {
    qint64 conversationId = 0;

    Fixture() {
        const auto [me, peer, conversation] = signInWithConversation();
        conversationId = conversation;
        QList<Message> history;
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (int i = 1; i <= 60; ++i) {
            Message message;
            message.id = i;
            message.conversationId = conversationId;
            message.senderId = i % 3 == 0 ? me : peer;
            message.clientId = QStringLiteral("bench-%1").arg(i);
            message.kind = QStringLiteral("text");
            message.text = QStringLiteral("Message %1 about the regatta tomorrow, the wind and the crew").arg(i);
            message.createdAt = start.addSecs(qint64(i) * 60);
            history.append(std::move(message));
        }
        state->setMessages(conversationId, std::move(history));
        state->notifyListeners();
    }
};

EndedFixture<Fixture> shared;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Counts the paints of a widget and adds up their area.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;
    double pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::Paint)
            return false;
        ++paints;
        for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
            pixels += double(rect.width()) * rect.height();
        return false;
    }
};

void BM_IdleConversationCpuShare(benchmark::State &run) {
    Fixture &f = shared.get();
    f.state->setSeasonalDecor(run.range(0) == 1);
    QWidget window;
    window.resize(kWindow);
    auto *view = new ChatView(*f.state, f.conversationId, true, &window);
    view->resize(kWindow);
    window.show();
    // The view settles: its rows measured, its backdrops captured, its first frames painted.
    runEventsFor(std::chrono::milliseconds(benchSize(1000, 100)));
    auto *list = window.findChild<MessageListView *>();
    const GlassPane *glass = window.findChild<GlassPane *>();
    if (!list || !glass) {
        run.SkipWithError("the conversation shows no list or no composer");
        return;
    }
    auto *painted = new PaintedArea(list->viewport());
    QWidget *garland = window.findChild<QWidget *>(QStringLiteral("chat-garland"));
    auto *garlandPainted = garland ? new PaintedArea(garland) : nullptr;
    const int blursBefore = glass->backdrop().blurs();
    // The snow's frames, which a loaded machine may not keep up with.
    const auto *snow = window.findChild<seasonal::SnowFall *>();
    const double snowBefore = snow ? snow->frameClock().time() : 0;
    const int ms = benchSize(3000, 100);
    double share = 0;
    double cpuSeconds = 0;
    for (auto _ : run) {
        const double cpu = processCpuSeconds();
        runEventsFor(std::chrono::milliseconds(ms));
        cpuSeconds = processCpuSeconds() - cpu;
        share = cpuSeconds / (ms / 1000.0);
    }
    const double seconds = ms / 1000.0;
    const double frames = snow ? (snow->frameClock().time() - snowBefore) / seasonal::FrameClock::step : 0;
    run.counters["frames_per_s"] = frames / seconds;
    run.counters["cpu_ms_per_frame"] = frames > 0 ? 1000 * cpuSeconds / frames : 0;
    run.counters["winter"] = f.state->christmas() ? 1 : 0;
    run.counters["core_percent"] = 100 * share;
    run.counters["list_windows_per_s"] = painted->pixels / (double(kWindow.width()) * kWindow.height()) / seconds;
    run.counters["garland_paints_per_s"] = garlandPainted ? garlandPainted->paints / seconds : 0;
    run.counters["glass_blurs_per_s"] = (glass->backdrop().blurs() - blursBefore) / seconds;
}
BENCHMARK(BM_IdleConversationCpuShare)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = runBenchmarks(argc, argv);
    shared.end();
    return status;
}
