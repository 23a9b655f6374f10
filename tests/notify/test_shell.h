#pragma once

#include "platform/desktop_service_shell.h"

#include <QSize>
#include <QString>

#include <memory>

// The main window of the desktop service's tests: they set what the user does with it.
struct TestWindow final : DesktopWindow {
    bool visible = true, minimized = false, focused = true;
    int shows = 0, focuses = 0;

    void setTitle(const QString &) override {}
    void setMinimumSize(QSize) override {}
    void centre() override {}
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    bool isFocused() const override { return focused; }
    void restore() override { minimized = false; }
    void show() override {
        visible = true;
        ++shows;
    }
    void hide() override { visible = false; }
    void minimize() override { minimized = true; }
    void focus() override {
        focused = true;
        ++focuses;
    }
    bool isFullScreen() const override { return false; }
    void setFullScreen(bool) override {}

    void goAway() {
        visible = false;
        focused = false;
    }
};

// The window is the one part that is not real: the tests set what the user does with it.
struct TestShell final : DesktopShell {
    TestWindow window;
    DesktopWindow *mainWindow() override { return &window; }
    std::unique_ptr<TrayIcon> createTrayIcon() override { return nullptr; }
    QString assetPath(const QString &relative) const override { return QStringLiteral("/assets/") + relative; }
    void exitProcess(int) override {}
};
