#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A button of a notification: its label and the argument that its activation reports.
struct NotificationButton {
    QString label;
    QString argument;
};

struct NotificationDetails {
    std::vector<NotificationButton> buttons;
    // Shown as an incoming call: urgent, and kept until it is answered or removed.
    bool incomingCall = false;
    // Without a sound of the server's own.
    bool silent = false;
};

// Desktop notifications over the freedesktop notification service on the
// session bus. The application names each notification by a 64-bit id of its
// own; showing an id that is still on screen replaces that notification.
// Activations are reported with their argument: a button's argument, or the
// notification's payload when its body was clicked.
class DesktopNotifications final : public QObject {
    Q_OBJECT
public:
    DesktopNotifications(QDBusConnection bus, QString applicationName, QString desktopEntry, QString iconPath);
    ~DesktopNotifications() override;

    // Listens to the service's activations and closes and learns what it
    // can show. Fails when the bus is not connected.
    QCoro::Task<> init();
    // Fails when the service does not answer.
    QCoro::Task<> show(qint64 id, QString title, QString body, QString payload, NotificationDetails details);
    // Removes the notification when it is still shown; fails when the service does not answer.
    QCoro::Task<> cancel(qint64 id);

    // Told of each activation, with the activation argument.
    std::function<void(const QString &argument)> onActivated;

private Q_SLOTS:
    void actionInvoked(uint serverId, const QString &actionKey);
    void notificationClosed(uint serverId, uint reason);

private:
    struct Shown {
        qint64 id = 0;
        QString payload;
        QStringList arguments;
    };

    void forget(uint serverId);

    QDBusConnection _bus;
    QString _applicationName;
    QString _desktopEntry;
    QString _iconPath;
    bool _markupBodies = false;
    // The service's ids of what is shown, by the application's ids, and back.
    QHash<qint64, uint> _serverIds;
    QHash<uint, Shown> _shown;
};
