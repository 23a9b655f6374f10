#pragma once

#include "platform/desktop_service_shell.h"

class QWidget;

namespace velmora::engine {
class Engine;
}

// The desktop shell over the engine: the top-level window that holds the
// engine's view (none when the view is not in a window yet), the system tray
// of Qt, the engine's assets. It may outlive the engine.
class EngineDesktopShell final : public DesktopShell {
public:
    explicit EngineDesktopShell(velmora::engine::Engine &engine);
    ~EngineDesktopShell() override;

    DesktopWindow *mainWindow() override;
    std::unique_ptr<TrayIcon> createTrayIcon() override;
    QString assetPath(const QString &relative) const override;
    void exitProcess(int code) override;
    void abandonProcess(int code) override;

private:
    QString _assets;
    std::unique_ptr<DesktopWindow> _window;
};

// A top-level widget as the main window. Its events come through the
// engine's top-level event hook.
std::unique_ptr<DesktopWindow> makeWidgetWindow(velmora::engine::Engine &engine, QWidget &window);
