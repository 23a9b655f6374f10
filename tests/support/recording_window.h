#pragma once

#include "platform/desktop_service_shell.h"

// A main window that records what is done to it: no window manager runs in the
// tests, so visibility and focus are what the test says the user did.
struct RecordingWindow final : DesktopWindow {
    QString title;
    QSize minimum;
    bool centred = false, visible = true, minimized = false, focused = true, fullScreen = false;
    int shows = 0, focuses = 0;

    void setTitle(const QString &text) override { title = text; }
    void setMinimumSize(QSize size) override { minimum = size; }
    void centre() override { centred = true; }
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
    bool isFullScreen() const override { return fullScreen; }
    void setFullScreen(bool on) override { fullScreen = on; }

    // The user switches to another application and the window is hidden away.
    void goAway() {
        visible = false;
        focused = false;
    }
};
