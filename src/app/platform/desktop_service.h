#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class DesktopShell;
class DesktopWindow;
class TrayIcon;

// The one object through which the application handles the desktop: the
// main window (title, minimum size, close to the tray), the tray icon with
// its menu and unread count, full screen, quitting and launching at log-in.
class DesktopService {
public:
    using Translate =
        std::function<QString(const QString &language, const QString &key, const QHash<QString, QString> &parameters)>;

    static constexpr std::chrono::milliseconds hangUpLimit{2000};
    static constexpr std::chrono::milliseconds flushLimit{5000};

    explicit DesktopService(Clock &clock);
    ~DesktopService();
    DesktopService(const DesktopService &) = delete;
    DesktopService &operator=(const DesktopService &) = delete;

    // The process's instance, on the system clock, made at its first use.
    static DesktopService &instance();

    // Set by the root view; a callback that is not set does nothing.
    std::function<void(const QString &path)> openRoute;
    std::function<QString()> currentRoute;
    std::function<void(const QString &callId)> answerCall;
    std::function<void(const QString &callId)> declineCall;
    std::function<QCoro::Task<>()> hangUp;
    std::function<void()> onFocus;
    // Writes what waits to be saved (the application's state, the data-usage
    // counters). Run before the process ends, with a bounded wait.
    std::function<QCoro::Task<>()> flushPending;
    // The interface texts ("tray_open", "tray_quit", "tray_unread" with "n").
    // Unset, a text is its key.
    Translate translate;

    // Takes over the shell's main window and makes the tray icon. Runs once;
    // a second call returns at once. Never fails: what cannot be set up is
    // logged and left out.
    QCoro::Task<> init(QString language, DesktopShell &shell);

    void setUnread(int count, bool badge);
    void setLanguage(const QString &language);
    // Restores, shows and focuses the window.
    void showWindow();
    // True without a window; otherwise whether it is visible, not minimised and focused.
    bool userIsLooking() const;

    bool isFullScreen() const;
    bool canFullScreen() const;
    void setFullScreen(bool on);

    // Hangs up (at most 2 s), writes what waits to be saved (at most 5 s),
    // removes the tray icon and ends the process with 0.
    QCoro::Task<> quit();
    // Writes what waits to be saved, waiting at most 5 s; for every way out
    // of the process.
    QCoro::Task<> flushBeforeExit();

    // Launch at log-in: an autostart entry of the desktop. Errors reach the caller.
    static QCoro::Task<bool> launchAtStartup();
    static QCoro::Task<> setLaunchAtStartup(bool on);

private:
    void _initWindowAndTray();
    void _initTray();
    void _buildMenu();
    void _updateTooltip();
    bool _closeRequested();
    QString _text(const QString &key, const QHash<QString, QString> &parameters = {}) const;

    Clock &_clock;
    DesktopShell *_shell = nullptr;
    DesktopWindow *_window = nullptr;
    std::unique_ptr<TrayIcon> _tray;
    QString _locale = QStringLiteral("fr");
    int _unread = -1;
    bool _ready = false;
};

// The main window's full-screen state, for the video pages.
namespace FullScreen {
bool isOn();
bool available();
// Sets the state when a window exists and it differs; failures are logged.
QCoro::Task<> set(bool on);
} // namespace FullScreen
