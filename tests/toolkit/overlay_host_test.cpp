/*
 * Drives the overlay host and the snack bar host in real windows. A test shows content through
 * OverlayHost::show() and keeps the task it returns; a click, a key, a back request, a deletion or
 * dismissTop() closes the layer, and runTask() collects the value or its absence. Snack bars run
 * on a FakeClock that the test advances by hand, so their times cost no real waiting.
 */
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"

#include "fake_clock.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace toolkit;
using namespace std::chrono_literals;

namespace {

// A shown window of 800 by 600 with its overlay host. The window must be declared first, because
// the host's initializer uses it. The host is a raw pointer because tests may delete it early.
struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    OverlayHost *host = new OverlayHost(window.get());

    Window() {
        window->resize(800, 600);
        window->show();
    }
};

// Shows a dialog with an "ok" button that closes it with 42.
QCoro::Task<std::optional<QVariant>> askWithButton(OverlayHost *host, QPushButton **button,
                                                     OverlayHost::Options options = {}) {
    auto *content = new QPushButton(QStringLiteral("ok"));
    *button = content;
    // The content is also the connection's context, so the connection ends with it.
    QObject::connect(content, &QPushButton::clicked, content, [content] { OverlayHost::finish(content, 42); });
    // This passes on the task of show() without awaiting it. The layer is already up when the call
    // returns, so tests can check depth() and use the button before any event loop runs.
    return host->show(content, options);
}

} // namespace

TEST(OverlayHost, AwaitEndsWithTheValueTheLayerClosedWith) {
    Window w;
    QPushButton *button = nullptr;
    auto task = askWithButton(w.host, &button);
    EXPECT_EQ(w.host->depth(), 1);
    EXPECT_TRUE(w.host->isVisible());
    // The click is queued so that it lands inside runTask()'s event loop, while the task is being
    // awaited.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    const auto result = runTask(std::move(task), 5s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toInt(), 42);
    EXPECT_EQ(w.host->depth(), 0);
    EXPECT_FALSE(w.host->isVisible());
}

TEST(OverlayHost, EveryOtherWayOfClosingEndsWithNoResult) {
    enum class Way { escape, backdropClick, backRequest, pageClosed, hostDestroyed };
    for (Way way : {Way::escape, Way::backdropClick, Way::backRequest, Way::pageClosed, Way::hostDestroyed}) {
        Window w;
        auto *page = new QWidget(w.window.get());
        QPushButton *button = nullptr;
        // The last option ties the layer to the page, so deleting the page closes it.
        auto task = askWithButton(w.host, &button, {OverlayHost::Kind::sheet, {}, page});
        // The window is the timer's context because it outlives all five ways; the button and the
        // host may be gone by then.
        QTimer::singleShot(0, w.window.get(), [&] {
            switch (way) {
            case Way::escape: QTest::keyClick(button, Qt::Key_Escape); break;
            // This point near the host's corner lies on the backdrop, outside the sheet.
            case Way::backdropClick: QTest::mouseClick(w.host, Qt::LeftButton, {}, QPoint(5, 5)); break;
            case Way::backRequest: BackDispatcher::of(w.window.get()).dispatch(); break;
            case Way::pageClosed: delete page; break;
            case Way::hostDestroyed: delete w.host; break;
            }
        });
        const auto result = runTask(std::move(task), 5s);
        // The number printed is the position in Way, from 0 for escape to 4 for hostDestroyed.
        EXPECT_FALSE(result.has_value()) << static_cast<int>(way);
    }
}

TEST(OverlayHost, TheKeyboardGoesToTheFirstControlOfTheLayer) {
    for (const OverlayHost::Kind kind : {OverlayHost::Kind::dialog, OverlayHost::Kind::sheet, OverlayHost::Kind::menu}) {
        Window w;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(new QLabel(QStringLiteral("Choose")));
        auto *first = new QPushButton(QStringLiteral("first"));
        column->addWidget(first);
        column->addWidget(new QPushButton(QStringLiteral("second")));
        auto task = w.host->show(content, {kind, {}, nullptr});
        // Focus must be set by the time show() returns, as no event loop has run in between. The
        // label comes first in the column but takes no focus.
        EXPECT_EQ(w.window->focusWidget(), first) << "kind " << int(kind) << ": not its scroll area or the layer";
        w.host->dismissTop();
        EXPECT_FALSE(runTask(std::move(task), 5s).has_value());
    }
}

TEST(OverlayHost, StackedLayersCloseFromTheTop) {
    Window w;
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
    auto bottom = askWithButton(w.host, &first);
    auto top = askWithButton(w.host, &second);
    EXPECT_EQ(w.host->depth(), 2);
    EXPECT_EQ(w.host->topContent(), second);
    EXPECT_TRUE(w.host->dismissTop());
    // Only the upper task ends here; the lower one goes on waiting for its button.
    EXPECT_FALSE(runTask(std::move(top), 5s).has_value());
    EXPECT_EQ(w.host->depth(), 1);
    EXPECT_EQ(w.host->topContent(), first);
    QTimer::singleShot(0, first, [first] { QTest::mouseClick(first, Qt::LeftButton); });
    // A missing result reads as 0 and fails the comparison, where dereferencing an empty optional
    // would be undefined.
    EXPECT_EQ(runTask(std::move(bottom), 5s).value_or(0).toInt(), 42);
}

// A sheet takes the height of what it holds as that settles or grows, while
// the window has room: nothing of it hides below the window's edge.
TEST(OverlayHost, ASheetFollowsTheSizeOfItsContent) {
    Window w;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("first row")));
    auto task = w.host->show(content, {OverlayHost::Kind::sheet});
    // The host puts the content inside a scroll area, whose range tells whether the sheet is tall
    // enough.
    auto *scroll = w.host->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    auto *last = new QLabel(QStringLiteral("last row"));
    for (int row = 0; row < 8; ++row)
        column->addWidget(new QLabel(QStringLiteral("row %1").arg(row)));
    column->addWidget(last);
    // The rows were added after the sheet was shown, so it grows only as layout events run. It has
    // settled when the last row shows, the content has its full hinted height and nothing is left
    // to scroll.
    EXPECT_TRUE(waitUntil([&] {
        return last->isVisible() && content->height() >= content->sizeHint().height() &&
               scroll->verticalScrollBar()->maximum() == 0;
    }));
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    // The content's lower edge, in window coordinates, may not pass the window's height of 600.
    EXPECT_LE(content->mapTo(w.window.get(), QPoint(0, content->height())).y(), w.window->height());
    EXPECT_TRUE(w.host->dismissTop());
    EXPECT_FALSE(runTask(std::move(task), 5s).has_value());
}

TEST(OverlayHost, AnAwaitThatOutlivesItsTaskObjectStillEnds) {
    Window w;
    bool ended = false;
    QPushButton *button = nullptr;
    {
        // The awaiting coroutine is detached: its task object is gone at once.
        auto detached = [](OverlayHost *host, QPushButton **b, bool *done) -> QCoro::Task<> {
            // The pointers arrive as parameters, which are copied into the coroutine's frame.
            // Captures would belong to the lambda, which is gone at the end of this block while
            // the coroutine still waits.
            co_await askWithButton(host, b);
            *done = true;
        };
        detached(w.host, &button, &ended);
    }
    // Deleting the host closes the layer, which resumes the inner task and then the detached
    // coroutine.
    delete w.host;
    EXPECT_TRUE(waitUntil([&] { return ended; }, 2s));
}

TEST(SnackBarHost, ShowsOneAtATimeInArrivalOrderEachForItsTimeOnTheClock) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    FakeClock clock;
    auto *host = new SnackBarHost(&window, clock);
    EXPECT_EQ(SnackBarHost::of(&window), host);
    QStringList shown;
    QObject::connect(host, &SnackBarHost::shown, [&](const QString &text) { shown << text; });
    host->show({QStringLiteral("first"), 4000ms, {}});
    // Its 50 ms start only when it comes up, at 4000 ms on the clock, so it ends at 4050.
    host->show({QStringLiteral("second"), 50ms, Qt::red});
    EXPECT_EQ(host->currentText(), "first");
    EXPECT_EQ(host->waiting(), 1);
    EXPECT_TRUE(host->isVisible());
    // One millisecond short of the first bar's time, to pin the change to exactly 4000.
    clock.advance(3999ms);
    EXPECT_EQ(host->currentText(), "first");
    clock.advance(1ms);
    EXPECT_EQ(host->currentText(), "second");
    EXPECT_EQ(host->waiting(), 0);
    clock.advance(50ms);
    EXPECT_TRUE(host->currentText().isEmpty());
    EXPECT_EQ(shown, QStringList({"first", "second"}));
    EXPECT_FALSE(host->isVisible());
    // The host's end cancels the time of the snack bar it shows.
    host->show({QStringLiteral("third"), 4000ms, {}});
    // Deleted by hand while the clock still exists: the clock is declared after the window and so
    // is destroyed before it.
    delete host;
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// A sheet sized by dragging opens at its share of the window, follows its
// handle between the least and the most, and closes when let go at the least.
TEST(OverlayHost, ASheetSizedByDraggingFollowsItsHandleWithinItsBounds) {
    struct Case {
        const char *name;
        int pull;           // pixels up (negative: down) in a 600 px window
        int heightAfter;    // 0: closed
    };
    // Heights are shares of 600 pixels: 60 % is 360, and 120 up gives 480. A pull of 400 would
    // give 760 and stops at 552. A pull of -210 leaves 150, exactly the least 25 %, and that
    // already closes the sheet.
    const Case cases[] = {
        {"no drag stays at 60 %", 0, 360},
        {"up by 120 px: 80 %", 120, 480},
        {"up past the most stops at 92 %", 400, 552},
        {"down by 120 px: 40 %", -120, 240},
        {"down to 25 % closes", -210, 0},
        {"down past 25 % closes", -400, 0},
    };
    for (const Case &drag : cases) {
        SCOPED_TRACE(drag.name);
        Window w;
        auto *content = new QLabel(QStringLiteral("one short row"));
        OverlayHost::Options options{OverlayHost::Kind::sheet};
        options.sheetDrag = OverlayHost::Options::SheetDrag{.open = 60, .least = 25, .most = 92};
        auto task = w.host->show(content, options);
        QWidget *layer = content->parentWidget();
        // Climbs from the content through its wrappers to the host's direct child, the widget that
        // is sized and dragged.
        while (layer && layer->parentWidget() != w.host)
            layer = layer->parentWidget();
        ASSERT_NE(layer, nullptr);
        // The drag must start from the settled opening height, or the expected heights would be
        // off.
        ASSERT_TRUE(waitUntil([&] { return layer->height() == 360; })) << layer->height();

        const QPoint handle(layer->width() / 2, 10);
        // The start is kept in screen coordinates, because the sheet's top edge moves during the
        // drag and a local point would move with it.
        const QPoint start = layer->mapToGlobal(handle);
        QTest::mousePress(layer, Qt::LeftButton, {}, handle);
        // The pointer moves on the screen in steps; the sheet, and its handle under the pointer, follow each.
        for (int step = 1; step <= 4; ++step) {
            // Screen y grows downward, so an upward pull is subtracted. Multiplying before
            // dividing makes the last step land on the full pull: 120 gives 30, 60, 90 and 120.
            const QPoint at = start - QPoint(0, drag.pull * step / 4);
            // Built by hand to carry both positions with the left button held. The local one is
            // worked out anew at each step from where the sheet is now.
            QMouseEvent move(QEvent::MouseMove, layer->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(layer, &move);
        }
        QTest::mouseRelease(layer, Qt::LeftButton, {}, layer->mapFromGlobal(start - QPoint(0, drag.pull)));
        if (drag.heightAfter == 0) {
            EXPECT_FALSE(runTask(std::move(task), 5s).has_value());
            EXPECT_EQ(w.host->depth(), 0);
        } else {
            EXPECT_EQ(w.host->depth(), 1);
            EXPECT_NEAR(layer->height(), drag.heightAfter, 1);
            // The sheet stays attached to the host's bottom edge, so a drag moves only its top.
            EXPECT_EQ(layer->y() + layer->height(), w.host->height());
            EXPECT_TRUE(w.host->dismissTop());
            // Lets the dismissed layer's task finish before the window is destroyed.
            runTask(std::move(task), 5s);
        }
    }
}
