/*
 * Ties the engine's life to the main window: open starts the engine, registers plug-ins and
 * channels, and makes the view the central widget. The window stays hidden until a callback on the
 * first frame shows it. Top-level events go to the engine's view first and reach Qt's own handling
 * only when the view declines them.
 */
#include "engine_window.h"

#include "channels.h"
#include "plugins.h"
#include "runner_logging.h"

#include "engine/view_host.h"

namespace runner {

EngineWindow::EngineWindow(velmora::engine::EngineProject project, StartState startState)
    : _project(std::move(project)), _startState(startState) {}

EngineWindow::~EngineWindow() {
    // The view goes with the engine, before the window.
    _channels.reset();
    // Released after the channels, which were built on this engine's messenger.
    _engine.reset();
}

bool EngineWindow::open(const QString &title, QPoint origin, QSize size) {
    setWindowTitle(title);
    move(origin);
    resize(size);

    auto engine = velmora::engine::Engine::start(_project);
    if (!engine)
        return false;
    _engine = std::move(engine);
    registerAllPlugins(_engine->plugins());
    _channels = std::make_unique<RunnerChannels>(_engine->messenger(), *this);

    auto &view = _engine->view();
    setCentralWidget(&view);
    view.setFocus();
    if (_startState != StartState::hidden) {
        view.runOnNextFrame([this] {
            qCDebug(lcRunner) << "first frame drawn: showing the window";
            if (_startState == StartState::minimized)
                showMinimized();
            else
                showNormal();
        });
    }
    // Requested only once the callback is in place, since the hidden window waits for this frame
    // to appear.
    view.scheduleFrame();
    return true;
}

void EngineWindow::bringToFront() {
    qCDebug(lcRunner) << "bringing the window to the front";
    // Back to the state it had before it was minimised (maximised stays so).
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool EngineWindow::event(QEvent *event) {
    // There is no engine before open has started one, yet events can already arrive, for example
    // from the resize in open.
    if (_engine && _engine->view().handleTopLevelEvent(*event))
        return true;
    return QMainWindow::event(event);
}

} // namespace runner
