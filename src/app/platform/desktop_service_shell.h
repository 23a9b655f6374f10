#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What the desktop service needs of the main window. Operations on a window
// that is gone do nothing.
class DesktopWindow {
public:
    virtual ~DesktopWindow() = default;

    virtual void setTitle(const QString &title) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void centre() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFocused() const = 0;
    virtual void restore() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void focus() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setFullScreen(bool on) = 0;

    // Told of a request to close the window; answering true cancels the close.
    std::function<bool()> onCloseRequest;
    // Told when the window gains the focus.
    std::function<void()> onFocus;
};

// One entry of the tray icon's menu: a labelled item, or a separator.
struct TrayMenuItem {
    QString label;
    std::function<void()> onClick;
    bool separator = false;

    static TrayMenuItem item(QString label, std::function<void()> onClick) {
        return {std::move(label), std::move(onClick), false};
    }
    static TrayMenuItem line() { return {{}, {}, true}; }
};

// An icon in the desktop's tray. It disappears when the object goes.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;

    // An image file.
    virtual void setImage(const QString &path) = 0;
    virtual void setTooltip(const QString &tooltip) = 0;
    // Replaces the context menu (opened with a right click).
    virtual void setMenu(std::vector<TrayMenuItem> items) = 0;
    virtual void setVisible(bool visible) = 0;

    // Told of a click or a double click on the icon.
    std::function<void()> onClick;
};

// The desktop as the host program gives it: the main window, tray icons,
// the application's assets, and the end of the process.
class DesktopShell {
public:
    virtual ~DesktopShell() = default;

    // The main window, or none when the host has none.
    virtual DesktopWindow *mainWindow() = 0;
    // A new tray icon, or none when the desktop shows no tray at the moment.
    virtual std::unique_ptr<TrayIcon> createTrayIcon() = 0;
    // The file of an application asset, by its path inside the asset folder.
    virtual QString assetPath(const QString &relative) const = 0;
    // Ends the process with the code once control returns to the event loop.
    virtual void exitProcess(int code) = 0;
    // Ends the process with the code at once, without running what is still
    // under way or the destructors of what lives until the end: the way out
    // when a step given up in its time would otherwise resume on them.
    virtual void abandonProcess(int code) = 0;
};
