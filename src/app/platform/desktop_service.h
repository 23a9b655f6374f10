#pragma once

#include "platform/text_lookup.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class DesktopNotifications;
class DesktopShell;
class DesktopWindow;
class TrayIcon;
struct Conversation;
struct Message;
struct UserInfo;

// The one object through which the application handles the desktop: the
// main window (title, minimum size, close to the tray or, without a tray,
// quit), the tray icon with
// its menu and unread count, full screen, quitting and launching at log-in,
// and desktop notifications.
class DesktopService {
public:
    using Translate = TextLookup;

    static constexpr std::chrono::milliseconds hangUpLimit{2000};
    static constexpr std::chrono::milliseconds flushLimit{5000};
    // As long as the media engine waits for a closed call's media to stop.
    static constexpr std::chrono::milliseconds mediaStopLimit{10000};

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
    // Waits until the media of the calls that ended have stopped. Run after
    // the flush, which ends the calls, with a bounded wait.
    std::function<QCoro::Task<>()> stopMedia;
    // The interface texts ("tray_open", "tray_quit", "tray_unread" with "n").
    // Unset, a text is its key.
    Translate translate;

    // Notification ids, one per kind and conversation or user: a later
    // notification of a kind replaces the earlier one of the same id.
    static constexpr qint64 incomingCallId = -900'000'001;
    static qint64 messageId(qint64 conversationId) { return conversationId; }
    static qint64 reactionId(qint64 conversationId) { return -conversationId - 1'100'000'000; }
    static qint64 contactRequestId(qint64 userId) { return -userId - 1'000'000; }
    static qint64 contactAcceptedId(qint64 userId) { return -userId - 2'000'000; }
    static qint64 blockStatusId(qint64 userId) { return -userId - 3'000'000; }

    // Takes over the shell's main window, makes the tray icon and connects to
    // the desktop's notification service. Runs once;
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
    // removes the tray icon and ends the process with 0 (at once, without
    // the ordinary clean-up, when a step was given up). Runs once: a call
    // while it runs returns at once.
    QCoro::Task<> quit();
    // Writes what waits to be saved, waiting at most 5 s: whether it ended in
    // time. For every way out of the process.
    QCoro::Task<bool> flushBeforeExit();

    // Notifications. None of them fails: what cannot be shown is logged. The
    // caller decides whether one is due; these only leave out what the user
    // is looking at. `sound` is the device setting "notify_sound".
    QCoro::Task<> notifyMessage(Message message, std::optional<Conversation> conversation, bool isPrivate, bool quiet,
                                QString sound);
    QCoro::Task<> notifyReaction(qint64 conversationId, QString title, QString body, bool quiet, QString sound);
    QCoro::Task<> notifyContactRequest(UserInfo user, bool generic, bool quiet);
    QCoro::Task<> notifyContactAccepted(UserInfo user, bool generic, bool quiet);
    QCoro::Task<> notifyBlockStatus(qint64 userId, QString name, bool blocked, bool generic, bool quiet);
    // The incoming-call notification with its answer and decline buttons; it
    // brings a hidden window forward without taking the focus.
    QCoro::Task<> notifyCall(QString body, QString callId, qint64 conversationId, QString title);
    // Removes the incoming-call notification; unless keepWindow, a window that
    // the call brought forward goes back unless the user focused it since.
    QCoro::Task<> clearCall(bool keepWindow);
    // Removes the conversation's message and reaction notifications.
    QCoro::Task<> clearConversation(qint64 conversationId);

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
    QCoro::Task<> _initNotifications();
    QCoro::Task<> _show(qint64 id, QString title, QString body, QString payload, bool silent, QString sound,
                        bool quiet);
    QCoro::Task<> _notifyContacts(qint64 id, bool quiet, QString body);
    QCoro::Task<> _cancel(qint64 id);
    void _onActivated(const QString &argument);

    Clock &_clock;
    DesktopShell *_shell = nullptr;
    DesktopWindow *_window = nullptr;
    std::unique_ptr<TrayIcon> _tray;
    QString _locale = QStringLiteral("fr");
    std::unique_ptr<DesktopNotifications> _notifications;
    int _unread = -1;
    bool _ready = false;
    bool _quitting = false;
    // The window was hidden when the incoming-call notification was shown.
    bool _hiddenBeforeCall = false;
};

// The main window's full-screen state, for the video pages.
namespace FullScreen {
bool isOn();
bool available();
// Sets the state when a window exists and it differs; failures are logged.
QCoro::Task<> set(bool on);
} // namespace FullScreen
