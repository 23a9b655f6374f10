#pragma once

#include "recording_window.h"

#include "platform/desktop_service_shell.h"

#include <memory>

// The desktop of the notification tests: no tray, assets under "/assets/".
// The window is the one part that is not real: the tests set what the user does with it.
struct TestShell final : DesktopShell {
    RecordingWindow window;
    DesktopWindow *mainWindow() override { return &window; }
    std::unique_ptr<TrayIcon> createTrayIcon() override { return nullptr; }
    QString assetPath(const QString &relative) const override { return QStringLiteral("/assets/") + relative; }
    void exitProcess(int) override {}
    void abandonProcess(int) override {}
};
