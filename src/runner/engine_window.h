#pragma once

#include "command_line.h"

#include "engine/engine.h"

#include <QMainWindow>

#include <memory>

namespace runner {

class RunnerChannels;

// The main window: it hosts the engine's view, registers the plug-ins and
// the runner's channels, and appears once the engine drew its first frame:
// shown, minimised, or not at all when the program started in the tray (the
// application shows it then).
class EngineWindow : public QMainWindow {
    Q_OBJECT
public:
    EngineWindow(velmora::engine::EngineProject project, StartState startState);
    ~EngineWindow() override;

    // Places the window, hidden, at `origin` with a client area of `size`
    // (logical pixels) and starts the engine in it. False when the engine
    // cannot start; nothing is registered then.
    bool open(const QString &title, QPoint origin, QSize size);
    // None before `open` succeeded.
    velmora::engine::Engine *engine() const { return _engine.get(); }

    // Brings the window to the user: restored when minimised, shown when
    // hidden, raised and activated.
    void bringToFront();

protected:
    bool event(QEvent *event) override;

private:
    velmora::engine::EngineProject _project;
    StartState _startState;
    std::unique_ptr<velmora::engine::Engine> _engine;
    std::unique_ptr<RunnerChannels> _channels;
};

} // namespace runner
