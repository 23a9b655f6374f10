#include "platform/desktop_service.h"

#include "api/clock.h"
#include "api/detached.h"
#include "platform/desktop_service_autostart.h"
#include "platform/desktop_notifications.h"
#include "platform/desktop_service_shell.h"
#include "platform/platform_logging.h"

#include "velmora_version.h"

#include <QCoroSignal>
#include <QObject>

namespace {

const auto productName = QStringLiteral("Velmora");
const auto windowTitle = QStringLiteral("Velmora " VELMORA_VERSION);
constexpr QSize minimumWindowSize(400, 560);
const auto trayImage = QStringLiteral("assets/branding/tray.ico");

// Set once, when a bounded step ended or its time ran out.
class Settled : public QObject {
    Q_OBJECT
public:
    bool done = false;
    void settle() {
        if (done)
            return;
        done = true;
        Q_EMIT settled();
    }
Q_SIGNALS:
    void settled();
};

QCoro::Task<> runStep(std::function<QCoro::Task<>()> step, std::shared_ptr<Settled> settled) {
    try {
        auto task = step();
        co_await std::move(task);
    } catch (...) {
        settled->settle();
        throw;
    }
    settled->settle();
}

// Runs the step and waits for it at most `limit`: whether it ended in time.
// A failure or the time-out is logged; the step may go on after the wait ended.
QCoro::Task<bool> awaitAtMost(Clock &clock, std::function<QCoro::Task<>()> step, Clock::Duration limit, const char *what) {
    if (!step)
        co_return true;
    auto settled = std::make_shared<Settled>();
    runDetached(runStep(std::move(step), settled), lcPlatform(), what);
    bool inTime = true;
    const TimerHandle deadline = clock.singleShot(limit, [settled, what, &inTime] {
        if (!settled->done) {
            qCWarning(lcPlatform) << what << "did not finish in time";
            inTime = false;
        }
        settled->settle();
    });
    if (!settled->done)
        co_await qCoro(settled.get(), &Settled::settled);
    co_return inTime;
}

} // namespace

DesktopService::DesktopService(Clock &clock) : _clock(clock) {}

DesktopService::~DesktopService() = default;

DesktopService &DesktopService::instance() {
    static DesktopService service(Clock::system());
    return service;
}

QCoro::Task<> DesktopService::init(QString language, DesktopShell &shell) {
    if (_ready)
        co_return;
    _ready = true;
    _locale = std::move(language);
    _shell = &shell;
    _initWindowAndTray();
    co_await _initNotifications();
}

void DesktopService::_initWindowAndTray() {
    try {
        _window = _shell->mainWindow();
        if (_window) {
            _window->setTitle(windowTitle);
            _window->setMinimumSize(minimumWindowSize);
            _window->centre();
            _window->onCloseRequest = [this] { return _closeRequested(); };
            _window->onFocus = [this] {
                if (onFocus)
                    onFocus();
            };
        }
        _initTray();
    } catch (const std::exception &error) {
        qCWarning(lcPlatform) << "desktop window/tray: " << error.what();
    }
}

void DesktopService::_initTray() {
    _tray = _shell->createTrayIcon();
    if (!_tray)
        return;
    _tray->setImage(_shell->assetPath(trayImage));
    _tray->onClick = [this] { showWindow(); };
    _buildMenu();
    _updateTooltip();
    _tray->setVisible(true);
}

QCoro::Task<> DesktopService::_initNotifications() {
    try {
        _notifications = std::make_unique<DesktopNotifications>(
            QDBusConnection::sessionBus(), productName, QStringLiteral(VELMORA_APP_ID), _shell->assetPath(trayImage));
        _notifications->onActivated = [this](const QString &argument) { _onActivated(argument); };
        co_await _notifications->init();
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "desktop notifications: " << error.what();
    }
}

bool DesktopService::_closeRequested() {
    // The window goes to the tray only while there is a tray to bring it
    // back from and to quit from; without one, closing the window quits.
    if (_tray)
        _window->hide();
    else
        runDetached(quit(), lcPlatform(), "quit");
    return true;
}

void DesktopService::_buildMenu() {
    if (!_tray)
        return;
    std::vector<TrayMenuItem> items;
    items.push_back(TrayMenuItem::item(_text(QStringLiteral("tray_open")), [this] { showWindow(); }));
    items.push_back(TrayMenuItem::line());
    items.push_back(TrayMenuItem::item(_text(QStringLiteral("tray_quit")), [this] {
        runDetached(quit(), lcPlatform(), "quit");
    }));
    _tray->setMenu(std::move(items));
}

void DesktopService::_updateTooltip() {
    if (!_tray)
        return;
    if (_unread < 1) {
        _tray->setTooltip(productName);
        return;
    }
    const QHash<QString, QString> parameters{{QStringLiteral("n"), QString::number(_unread)}};
    _tray->setTooltip(productName + QStringLiteral(" — ") + _text(QStringLiteral("tray_unread"), parameters));
}

QString DesktopService::_text(const QString &key, const QHash<QString, QString> &parameters) const {
    return lookUp(translate, _locale, key, parameters);
}

void DesktopService::setUnread(int count, bool) {
    if (count == _unread)
        return;
    _unread = count;
    _updateTooltip();
}

void DesktopService::setLanguage(const QString &language) {
    if (language == _locale)
        return;
    _locale = language;
    _buildMenu();
    _updateTooltip();
}

void DesktopService::showWindow() {
    if (!_window)
        return;
    if (_window->isMinimized())
        _window->restore();
    _window->show();
    _window->focus();
}

bool DesktopService::userIsLooking() const {
    if (!_window)
        return true;
    return _window->isVisible() && !_window->isMinimized() && _window->isFocused();
}

bool DesktopService::isFullScreen() const { return _window && _window->isFullScreen(); }

bool DesktopService::canFullScreen() const { return _window != nullptr; }

void DesktopService::setFullScreen(bool on) {
    if (_window)
        _window->setFullScreen(on);
}

QCoro::Task<> DesktopService::quit() {
    // A second way out while one runs (a close, a signal) waits for the first.
    if (_quitting)
        co_return;
    _quitting = true;
    const bool hungUp = co_await awaitAtMost(_clock, hangUp, hangUpLimit, "hang-up before quitting");
    const bool saved = co_await flushBeforeExit();
    // Media that are still stopping when the process ends are cut off with
    // what they hold; once the state is safe, they are given time to finish.
    if (hungUp && saved)
        co_await awaitAtMost(_clock, stopMedia, mediaStopLimit, "stopping the media before quitting");
    if (_tray) {
        _tray->setVisible(false);
        _tray.reset();
    }
    if (!_shell)
        co_return;
    // A step given up is still under way on the state and the calls: the
    // ordinary end would destroy them under it, and it would resume on freed
    // objects. What is on disk stays whole (each entry is old or new).
    if (hungUp && saved)
        _shell->exitProcess(0);
    else
        _shell->abandonProcess(0);
}

QCoro::Task<bool> DesktopService::flushBeforeExit() {
    co_return co_await awaitAtMost(_clock, flushPending, flushLimit, "saving before the exit");
}

QCoro::Task<bool> DesktopService::launchAtStartup() { co_return LaunchAtLogin::isOn(); }

QCoro::Task<> DesktopService::setLaunchAtStartup(bool on) {
    LaunchAtLogin::set(on, LaunchAtLogin::runningExecutable());
    co_return;
}

namespace FullScreen {

bool isOn() { return DesktopService::instance().isFullScreen(); }

bool available() { return DesktopService::instance().canFullScreen(); }

QCoro::Task<> set(bool on) {
    auto &service = DesktopService::instance();
    try {
        if (service.canFullScreen() && service.isFullScreen() != on)
            service.setFullScreen(on);
    } catch (const std::exception &error) {
        qCWarning(lcPlatform) << "full screen: " << error.what();
    }
    co_return;
}

} // namespace FullScreen

#include "desktop_service.moc"
