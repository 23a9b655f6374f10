/*
 * Tests the engine's parts one by one and then the start of a whole engine from a test application
 * library. The registry hands out a registrar per plug-in name and stores what each one publishes
 * under an interface type. The view host draws frames once it has a root widget, runs queued
 * callbacks after a frame and passes top-level events to its filters. The engine loads the
 * library, returns at once and lets the application's entry set the root when the event loop runs.
 */
#include "build_paths.h"
#include "engine/engine.h"
#include "engine/view_host.h"

#include "run_task.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

using namespace velmora::engine;

namespace {

// The interface a plug-in publishes in these tests; the lookup goes by this type and not by the
// class that implements it.
struct Greeter {
    virtual ~Greeter() = default;
    virtual QString greet() const = 0;
};
struct EnglishGreeter final : Greeter {
    QString greet() const override { return QStringLiteral("hello"); }
};

TEST(PluginRegistry, KeepsTheOrderOfFirstRequestAndTheTypedFacilities) {
    Messenger messenger;
    PluginRegistry registry(messenger);
    registry.registrarFor(QStringLiteral("b"));
    // The explicit template argument sets the type it is filed under. The object is an
    // EnglishGreeter, but asking for that type finds nothing.
    registry.registrarFor(QStringLiteral("a")).publish<Greeter>(std::make_shared<EnglishGreeter>());
    // Asking again for a known name neither adds an entry nor moves it, so "b" stays first and the
    // list has two names.
    registry.registrarFor(QStringLiteral("b"));
    EXPECT_EQ(registry.names(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));

    ASSERT_NE(registry.facility<Greeter>(QStringLiteral("a")), nullptr);
    EXPECT_EQ(registry.facility<Greeter>(QStringLiteral("a"))->greet(), QStringLiteral("hello"));
    // Asked under another type, by another name, or of a plug-in that published nothing: none.
    EXPECT_EQ(registry.facility<EnglishGreeter>(QStringLiteral("a")), nullptr);
    EXPECT_EQ(registry.facility<Greeter>(QStringLiteral("b")), nullptr);
    EXPECT_EQ(registry.facility<Greeter>(QStringLiteral("c")), nullptr);
}

TEST(ViewHost, AHiddenViewDrawsItsFirstFrameOnceItHasARoot) {
    QMainWindow window;
    auto *view = new ViewHost;
    // The window takes ownership of the view and is never shown, so the frames below are drawn for
    // a hidden window.
    window.setCentralWidget(view);
    int frames = 0;
    view->runOnNextFrame([&] { ++frames; });

    view->scheduleFrame();
    // Expected to time out, which gives a wrongly drawn frame 200 ms to appear.
    waitUntil([&] { return frames > 0; }, std::chrono::milliseconds(200));
    EXPECT_EQ(frames, 0) << "no frame without a root";

    // Nothing schedules another frame here. The request and the callback made before the root
    // existed must have been kept until now.
    view->setRoot(new QLabel(QStringLiteral("root")));
    ASSERT_TRUE(waitUntil([&] { return frames > 0; }));
    EXPECT_FALSE(window.isVisible()) << "drawn off screen";

    // A callback runs once, after the next frame only.
    view->scheduleFrame();
    bool second = false;
    view->runOnNextFrame([&] { second = true; });
    ASSERT_TRUE(waitUntil([&] { return second; }));
    // The counting callback was queued once and ran with the first frame, so the second frame
    // leaves it at 1.
    EXPECT_EQ(frames, 1);
}

TEST(ViewHost, TopLevelEventFiltersComeFirstWhileTheirOwnerLives) {
    ViewHost view;
    auto owner = std::make_unique<QObject>();
    int seen = 0;
    // The filter's return value becomes the result of handleTopLevelEvent: true for the close
    // event, false for the other, though it sees both.
    view.addTopLevelEventFilter(owner.get(), [&](QEvent &event) {
        ++seen;
        return event.type() == QEvent::Close;
    });
    QCloseEvent close;
    QEvent other(QEvent::FontChange);
    EXPECT_TRUE(view.handleTopLevelEvent(close));
    EXPECT_FALSE(view.handleTopLevelEvent(other));
    EXPECT_EQ(seen, 2);

    // Destroying the owner ends the filter. The close event is no longer taken and the counter,
    // which the filter would raise, stays at 2.
    owner.reset();
    EXPECT_FALSE(view.handleTopLevelEvent(close));
    EXPECT_EQ(seen, 2);
}

TEST(Engine, RunsTheApplicationEntryOnTheEventLoopWithTheArguments) {
    const QStringList arguments{QStringLiteral("--minimized"), QStringLiteral("/tmp/été")};
    auto engine = Engine::start({inBuildFolder(QStringLiteral(TEST_APP_LIBRARY)), QStringLiteral("/assets"), arguments});
    ASSERT_NE(engine, nullptr);
    // Must be checked before the event loop runs, as the entry would otherwise have set its root
    // already.
    EXPECT_EQ(engine->view().root(), nullptr) << "the entry waits for the event loop";
    ASSERT_TRUE(waitUntil([&] { return engine->view().root() != nullptr; }));
    // The asset folder is put in front of the whole relative path, even when that begins with
    // "assets/" itself, hence the doubled folder name.
    EXPECT_EQ(engine->assetPath(QStringLiteral("assets/branding/tray.ico")),
              QStringLiteral("/assets/assets/branding/tray.ico"));
}

TEST(Engine, DoesNotStartWithoutAnApplicationLibrary) {
    // A library that cannot be loaded gives a null engine and no exception.
    EXPECT_EQ(Engine::start({QStringLiteral("/nonexistent/app.so"), {}, {}}), nullptr);
    // A library without the entry point.
    EXPECT_EQ(Engine::start({QStringLiteral("libQt6Core.so.6"), {}, {}}), nullptr);
}

} // namespace
