#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A D-Bus session and a gnome-keyring of their own, for tests that must change
// the keyring's state (lock it) without disturbing the shared test session.
// Must be started before the process first talks to the session bus: it
// points DBUS_SESSION_BUS_ADDRESS at the private bus.
class PrivateKeyring {
public:
    PrivateKeyring();
    ~PrivateKeyring();

    // Starts the bus and an unlocked keyring; false (with a reason) when it cannot.
    bool start(QString *reason);
    // Locks the default collection, as a screen lock or a fresh log-in would.
    bool lock();
    // Items of the default collection, locked ones included.
    int itemCount();

private:
    QTemporaryDir _home;
    QProcess _bus;
    QProcess _keyring;
    QString _address;
};
