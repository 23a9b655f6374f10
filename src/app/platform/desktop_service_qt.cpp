/*
 * Carries the desktop service's commands to Qt widgets and brings Qt's events back as callbacks.
 * The shell wraps the engine's top-level window once, when it is built, and makes tray icons on
 * request. Window events arrive through the engine's event filter and end in onCloseRequest or
 * onFocus; tray activations arrive as signals and end in onClick. Qt objects are held through
 * QPointer, so a call after Qt has deleted one does nothing or answers false.
 */
#include "platform/desktop_service_qt.h"

#include "engine/engine.h"
#include "engine/view_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class WidgetWindow final : public DesktopWindow {
public:
    WidgetWindow(velmora::engine::Engine &engine, QWidget &window) : _window(&window) {
        // The filter captures this object; the listener registered along with it is owned here and
        // destroyed together with the window wrapper.
        _listener = std::make_unique<QObject>();
        engine.view().addTopLevelEventFilter(_listener.get(), [this](QEvent &event) { return filter(event); });
    }

    void setTitle(const QString &title) override {
        if (_window)
            _window->setWindowTitle(title);
    }
    void setMinimumSize(QSize size) override {
        if (_window)
            _window->setMinimumSize(size);
    }
    void centre() override {
        if (!_window)
            return;
        const QScreen *screen = _window->screen();
        if (!screen)
            return;
        // The frame includes the title bar and borders, and move() places the frame's corner, so
        // the two fit together. The available area leaves out panels: with 1920x1040 at the
        // origin, a frame of 800x600 lands at (560, 220).
        QRect frame = _window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        _window->move(frame.topLeft());
    }
    bool isVisible() const override { return _window && _window->isVisible(); }
    bool isMinimized() const override { return _window && _window->isMinimized(); }
    bool isFocused() const override { return _window && _window->isActiveWindow(); }
    void restore() override {
        // Only the minimized bit is cleared, so a maximized or full-screen window comes back in
        // that state.
        if (_window)
            _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    }
    void show() override {
        if (_window)
            _window->show();
    }
    void hide() override {
        if (_window)
            _window->hide();
    }
    void minimize() override {
        if (_window)
            _window->showMinimized();
    }
    void focus() override {
        if (!_window)
            return;
        // raise() changes the stacking order and activateWindow() asks for keyboard focus; neither
        // shows a hidden window, so show() has to come first.
        _window->raise();
        _window->activateWindow();
    }
    bool isFullScreen() const override { return _window && _window->isFullScreen(); }
    void setFullScreen(bool on) override {
        if (!_window)
            return;
        // One bit is set or cleared and the others stay, so a window that was maximized is still
        // so after leaving full screen.
        _window->setWindowState(on ? _window->windowState() | Qt::WindowFullScreen
                                   : _window->windowState() & ~Qt::WindowFullScreen);
    }

private:
    bool filter(QEvent &event) {
        switch (event.type()) {
        case QEvent::Close:
            // A cancelled close needs both steps: ignore() marks the event as refused, and
            // returning true keeps it from being handled further. With no callback set, the close
            // goes ahead.
            if (onCloseRequest && onCloseRequest()) {
                event.ignore();
                return true;
            }
            return false;
        case QEvent::WindowActivate:
            if (onFocus)
                onFocus();
            // The activation is only observed; the window still receives it.
            return false;
        default:
            return false;
        }
    }

    // Not owned. It turns null when the widget is destroyed, which each method checks for.
    QPointer<QWidget> _window;
    std::unique_ptr<QObject> _listener;
};

// The icon and its menu go at the latest with the application object, even
// when this wrapper outlives it (the desktop service lives to the process's end).
class SystemTrayIcon final : public TrayIcon {
public:
    SystemTrayIcon() : _icon(new QSystemTrayIcon(QCoreApplication::instance())) {
        // A right click reports Context and opens the menu, so it is left out here, as is a middle
        // click. With the icon as context object, the connection ends when the icon is deleted.
        QObject::connect(_icon, &QSystemTrayIcon::activated, _icon, [this](QSystemTrayIcon::ActivationReason reason) {
            if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && onClick)
                onClick();
        });
        // The menu is a widget without a parent, so nothing else deletes it, and it must go while
        // the application object still exists. The QPointer is null afterwards, which makes the
        // delete in the destructor a no-op.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, _icon, [this] {
            delete _menu.data();
        });
    }
    ~SystemTrayIcon() override {
        delete _menu.data();
        delete _icon.data();
    }

    void setImage(const QString &path) override {
        if (_icon)
            _icon->setIcon(QIcon(path));
    }
    void setTooltip(const QString &tooltip) override {
        if (_icon)
            _icon->setToolTip(tooltip);
    }
    void setMenu(std::vector<TrayMenuItem> items) override {
        if (!_icon)
            return;
        // setContextMenu() does not take ownership, so _menu keeps track of the menu for deletion.
        auto *menu = new QMenu;
        for (auto &item : items) {
            if (item.separator)
                menu->addSeparator();
            else
                QObject::connect(menu->addAction(item.label), &QAction::triggered, menu,
                                 [onClick = std::move(item.onClick)] {
                                     if (onClick)
                                         onClick();
                                 });
        }
        // The new menu is set before the old one is deleted, so the icon never refers to a deleted
        // menu.
        _icon->setContextMenu(menu);
        delete _menu.data();
        _menu = menu;
    }
    void setVisible(bool visible) override {
        if (_icon)
            _icon->setVisible(visible);
    }

private:
    QPointer<QSystemTrayIcon> _icon;
    QPointer<QMenu> _menu;
};

} // namespace

std::unique_ptr<DesktopWindow> makeWidgetWindow(velmora::engine::Engine &engine, QWidget &window) {
    return std::make_unique<WidgetWindow>(engine, window);
}

EngineDesktopShell::EngineDesktopShell(velmora::engine::Engine &engine) : _assets(engine.project().assetsPath) {
    // Looked up only here: if the view has no window yet, mainWindow() stays null for the life of
    // this shell.
    if (QWidget *window = engine.view().topLevelWindow())
        _window = makeWidgetWindow(engine, *window);
}

EngineDesktopShell::~EngineDesktopShell() = default;

DesktopWindow *EngineDesktopShell::mainWindow() { return _window.get(); }

std::unique_ptr<TrayIcon> EngineDesktopShell::createTrayIcon() {
    // Asked at each call, because a tray can appear or vanish while the program runs.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::make_unique<SystemTrayIcon>();
}

QString EngineDesktopShell::assetPath(const QString &relative) const { return QDir(_assets).filePath(relative); }

void EngineDesktopShell::exitProcess(int code) { QCoreApplication::exit(code); }

void EngineDesktopShell::abandonProcess(int code) {
    // What was logged reaches its file; nothing else runs.
    std::fflush(nullptr);
    // _Exit runs no destructors or exit handlers and need not flush C streams, hence the flush
    // before it.
    std::_Exit(code);
}
