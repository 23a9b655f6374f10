/*
 * Runs a dbus-daemon and a gnome-keyring-daemon as child processes with a temporary home, then
 * talks to the keyring over D-Bus. Calling start comes first: it launches the bus, passes the
 * address it prints to the keyring, and points this process at the same bus. Both lock and
 * itemCount then go through Qt's shared session connection, so they reach the private keyring only
 * after a successful start.
 */
#include "private_keyring.h"

#include "run_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString defaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");

} // namespace

PrivateKeyring::PrivateKeyring() = default;

PrivateKeyring::~PrivateKeyring() {
    // The keyring goes before the bus it is connected to. Waiting for each to end also means that
    // _home, destroyed after this body, is not removed under a running daemon.
    for (QProcess *process : {&_keyring, &_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}

bool PrivateKeyring::start(QString *reason) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = _home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The XDG rules ask for a runtime folder that only its owner can enter.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // These three paths keep the daemons' files inside the temporary folder, away from the user's
    // own keyring.
    environment.insert(QStringLiteral("HOME"), _home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));

    _bus.setProcessEnvironment(environment);
    // Staying in the foreground keeps the daemon a child that the destructor can stop; its address
    // is printed on standard output, file descriptor 1.
    _bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
    // A started process has not necessarily printed its address yet, so a complete line is awaited
    // before readLine.
    if (!_bus.waitForStarted(5000) || !waitUntil([this] { return _bus.canReadLine(); }, std::chrono::seconds(5))) {
        *reason = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    _address = QString::fromUtf8(_bus.readLine()).trimmed();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);

    _keyring.setProcessEnvironment(environment);
    _keyring.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!_keyring.waitForStarted(5000)) {
        *reason = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    // With --unlock the daemon takes the keyring password from standard input, so the channel is
    // closed to mark its end.
    _keyring.write("velmora-private-test");
    _keyring.closeWriteChannel();

    // Changes the variable for the whole process, and the destructor does not put the old value
    // back.
    qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());
    const bool served = waitUntil(
        [] {
            const auto bus = QDBusConnection::sessionBus();
            // The connection is tested first because interface() is null while there is none.
            return bus.isConnected() && bus.interface()->isServiceRegistered(secretsService).value();
        },
        std::chrono::seconds(10));
    if (!served)
        *reason = QStringLiteral("the keyring did not appear on the private bus");
    return served;
}

bool PrivateKeyring::lock() {
    auto call = QDBusMessage::createMethodCall(secretsService, secretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                               QStringLiteral("Lock"));
    // Lock takes a list of objects; the alias path spares looking up the collection's real name.
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(defaultCollection)});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    return reply.type() == QDBusMessage::ReplyMessage;
}

int PrivateKeyring::itemCount() {
    auto call = QDBusMessage::createMethodCall(secretsService, defaultCollection,
                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Items");
    const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(call);
    // A failed call gives -1, which keeps it apart from an empty collection's 0.
    if (!reply.isValid())
        return -1;
    // The property arrives as a variant around a D-Bus array, which qdbus_cast unpacks into the
    // list.
    return qdbus_cast<QList<QDBusObjectPath>>(reply.value().variant()).size();
}
