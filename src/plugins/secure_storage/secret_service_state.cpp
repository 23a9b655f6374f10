/*
 * Finds out over D-Bus whether the Secret Service can be reached and its default collection is
 * unlocked. ensureSecretsReadable first asks for the path behind the "default" alias, then reads
 * the Locked property of that collection; ask sends both calls and throws on an error reply. There
 * is no result value: returning normally means readable.
 */
#include "secret_service_state.h"

#include "storage/secure_storage.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const QString service = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");

QCoro::Task<QDBusMessage> ask(QDBusMessage call) {
    const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(call);
    // A reply without arguments counts as a failure too, because both uses read the first argument
    // without checking.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throw SecureStorageError("the Secret Service does not answer: " + reply.errorMessage().toStdString());
    co_return reply;
}

} // namespace

QCoro::Task<> ensureSecretsReadable() {
    if (!QDBusConnection::sessionBus().isConnected())
        throw SecureStorageError("no D-Bus session: the keyring is out of reach");

    auto readAlias = QDBusMessage::createMethodCall(service, servicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                                                    QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusMessage alias = co_await ask(readAlias);
    const QString collection = qdbus_cast<QDBusObjectPath>(alias.arguments().first()).path();
    // The path "/" is how the service says that no collection has this alias.
    if (collection.isEmpty() || collection == QLatin1String("/"))
        co_return; // no default collection yet: nothing was ever stored

    auto getLocked = QDBusMessage::createMethodCall(service, collection, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    getLocked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage locked = co_await ask(getLocked);
    // Get wraps the property's value in a D-Bus variant, which has to be unpacked before the
    // boolean can be read.
    if (qdbus_cast<QDBusVariant>(locked.arguments().first()).variant().toBool())
        throw SecureStorageError("the keyring is locked");
}
