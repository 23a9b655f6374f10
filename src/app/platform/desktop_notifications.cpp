/*
 * Shows and closes notifications through D-Bus calls and follows the service's signals about them.
 * Two tables tie the application's ids to the service's: show() updates both once the service has
 * answered, while cancel() and the closed signal clear them through forget(). An activation is
 * looked up by the service's id to find the argument to report. init() comes before the first
 * show(), since it connects the signals and learns whether bodies are read as markup.
 */
#include "platform/desktop_notifications.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <stdexcept>

namespace {

const auto service = QStringLiteral("org.freedesktop.Notifications");
const auto objectPath = QStringLiteral("/org/freedesktop/Notifications");
const auto interfaceName = QStringLiteral("org.freedesktop.Notifications");
// The action that stands for a click on the notification's body.
const auto bodyAction = QStringLiteral("default");
// Kept as uchar because the urgency hint travels as a D-Bus byte; an int would be sent as another
// type.
constexpr uchar criticalUrgency = 2;
// Leaves the time on screen to the service.
constexpr int serverTimeout = -1;

QDBusMessage methodCall(const QString &method) {
    return QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
}

// Sends the call and waits for its answer; an error answer is thrown.
QCoro::Task<QDBusMessage> callService(QDBusConnection bus, QDBusMessage message) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(message));
    // A call can already be finished here, and waiting for a signal that has been emitted would
    // never resume.
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw std::runtime_error((reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString());
    co_return reply;
}

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QString applicationName, QString desktopEntry,
                                           QString iconPath)
    : _bus(std::move(bus)), _applicationName(std::move(applicationName)), _desktopEntry(std::move(desktopEntry)),
      _iconPath(std::move(iconPath)) {}

DesktopNotifications::~DesktopNotifications() {
    // The arguments repeat those of the connect calls in init(), as a connection is found again by
    // them.
    _bus.disconnect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString)));
    _bus.disconnect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint)));
}

QCoro::Task<> DesktopNotifications::init() {
    if (!_bus.isConnected())
        throw std::runtime_error("no session bus");
    // Only signals of the service's owner arrive here: nobody else on the bus
    // can answer a call or close a notification in its name.
    _bus.connect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    _bus.connect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
    QDBusMessage request = methodCall(QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = co_await callService(_bus, request);
    const QStringList capabilities = reply.arguments().value(0).toStringList();
    _markupBodies = capabilities.contains(QStringLiteral("body-markup"));
}

QCoro::Task<> DesktopNotifications::show(qint64 id, QString title, QString body, QString payload,
                                         NotificationDetails details) {
    // The service takes actions as a flat list of key and label pairs: one button with argument
    // "a" and label "B" gives "default", "", "a", "B". A button's argument serves as its key, so
    // it must differ from "default", which actionInvoked() reads as a click on the body.
    QStringList actions{bodyAction, QString()};
    QStringList arguments;
    for (const auto &button : details.buttons) {
        actions << button.argument << button.label;
        arguments << button.argument;
    }
    QVariantMap hints{{QStringLiteral("desktop-entry"), _desktopEntry}};
    if (details.silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    if (details.incomingCall) {
        hints.insert(QStringLiteral("category"), QStringLiteral("call.incoming"));
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(criticalUrgency));
    }
    // Texts from other people are plain text: where the service reads markup
    // in bodies, every character of it is escaped.
    if (_markupBodies)
        body = body.toHtmlEscaped();

    QDBusMessage notify = methodCall(QStringLiteral("Notify"));
    // Id 0 asks for a new notification, a known id replaces that one: if 7 was last shown as 42,
    // 42 is sent.
    notify << _applicationName << _serverIds.value(id, 0) << _iconPath << title << body << actions << hints
           << serverTimeout;
    const QDBusMessage reply = co_await callService(_bus, notify);
    const uint serverId = reply.arguments().value(0).toUInt();
    // The service may answer with a new id despite the request to replace. If 7 moves from 42 to
    // 43, the entry for 42 must go, or a late close of 42 would remove the mapping of 7.
    if (const auto earlier = _serverIds.find(id); earlier != _serverIds.end() && *earlier != serverId)
        _shown.remove(*earlier);
    // The service may also hand out a number still recorded for another application id. That id
    // loses its mapping, so that cancelling it cannot close the new notification.
    if (const auto other = _shown.find(serverId); other != _shown.end() && other->id != id)
        _serverIds.remove(other->id);
    _serverIds.insert(id, serverId);
    _shown.insert(serverId, Shown{id, std::move(payload), std::move(arguments)});
}

QCoro::Task<> DesktopNotifications::cancel(qint64 id) {
    const auto found = _serverIds.constFind(id);
    if (found == _serverIds.constEnd())
        co_return;
    // Copied before the wait, during which a signal may change the table and invalidate the
    // iterator.
    const uint serverId = *found;
    QDBusMessage close = methodCall(QStringLiteral("CloseNotification"));
    close << serverId;
    co_await callService(_bus, close);
    // Reached only when the call succeeded; after a failure the entries stay and cancel() can be
    // tried again. The closed signal for the same id may come before or after this, and the second
    // forget() finds nothing.
    forget(serverId);
}

void DesktopNotifications::actionInvoked(uint serverId, const QString &actionKey) {
    // Ids that are not recorded here, such as those of other programs' notifications, are ignored.
    const auto found = _shown.constFind(serverId);
    if (found == _shown.constEnd())
        return;
    // Holds its own copy, so the callback may change the tables without invalidating it.
    QString argument;
    if (actionKey == bodyAction)
        argument = found->payload;
    else if (found->arguments.contains(actionKey))
        argument = actionKey;
    else
        return;
    if (onActivated)
        onActivated(argument);
}

void DesktopNotifications::notificationClosed(uint serverId, uint) { forget(serverId); }

void DesktopNotifications::forget(uint serverId) {
    const auto found = _shown.find(serverId);
    if (found == _shown.end())
        return;
    // Must come before the erase, which destroys the entry that found->id is read from.
    _serverIds.remove(found->id);
    _shown.erase(found);
}
