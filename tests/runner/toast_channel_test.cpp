// Removal of notifications shown by a real notification server on the test
// session bus. When the session has none, the test starts dunst on a private
// X display of its own; without either it skips.
#include "toast_channel.h"

#include "channel_call.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora::engine;

namespace {

// Checks removal end to end: a notification is posted straight to the server over D-Bus, its
// removal is asked for through the messenger, and the server's own NotificationClosed signal shows
// whether it went. A removal names its target by tag, which is the server's id in decimal text.
// The fixture needs a running server before it subscribes to that signal. Closed ids gather in
// `_closed`, which starts empty for each test because gtest builds a new fixture every time.
const auto toastsChannel = QStringLiteral("brastel.quorin/toasts");
const auto notificationService = QStringLiteral("org.freedesktop.Notifications");
const auto notificationPath = QStringLiteral("/org/freedesktop/Notifications");

// The short circuit matters: without a connection there is no bus to ask about registered names.
bool serverRuns(const QDBusConnection &bus) {
    return bus.isConnected() && bus.interface()->isServiceRegistered(notificationService);
}

class ClosedNotifications : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // The second argument, the reason for closing, is unused but has to stay, since the slot is
    // connected by its signature with two uints.
    void record(uint id, uint) { ids.append(id); }

public:
    QList<uint> ids;
};

// dunst on an Xvfb display, for as long as the test runs.
class PrivateNotificationServer {
public:
    // True means that the service name is on the bus, not merely that dunst was launched. On an
    // early false, a display already started is left to the destructor.
    bool start(const QDBusConnection &bus) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString dunst = QStandardPaths::findExecutable(QStringLiteral("dunst"));
        if (xvfb.isEmpty() || dunst.isEmpty() || !bus.isConnected())
            return false;
        // With -displayfd, Xvfb picks a free display number itself and writes it to descriptor 1,
        // its stdout, so displays already in use don't clash.
        _display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("640x480x24")});
        // Also ends when Xvfb exits early; the line read below is then empty and start() fails
        // without waiting for the full timeout.
        if (!waitUntil([&] { return _display.canReadLine() || _display.state() == QProcess::NotRunning; }))
            return false;
        const QByteArray number = _display.readLine().trimmed();
        if (number.isEmpty())
            return false;
        // Only dunst gets the new DISPLAY, for example ":99" after Xvfb printed "99". The rest is
        // inherited, so dunst still finds the same session bus.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
        _server.setProcessEnvironment(environment);
        // An empty configuration: dunst's defaults, whatever the machine's own says.
        QFile config(_config.filePath(QStringLiteral("dunstrc")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.close();
        _server.start(dunst, {QStringLiteral("-config"), config.fileName()});
        return waitUntil([&] { return serverRuns(bus); });
    }

    // Stops dunst before the display it draws on. Each gets up to three seconds to end; QProcess
    // kills what still runs when it is destroyed.
    ~PrivateNotificationServer() {
        for (QProcess *process : {&_server, &_display}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(3000);
            }
        }
    }

private:
    QTemporaryDir _config;
    QProcess _display;
    QProcess _server;
};

class ToastChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A server already on the bus is used as it is; the private one starts only when there is
        // none.
        ASSERT_TRUE(serverRuns(bus) || _ownServer.start(bus)) << "no notification server on the session bus";
        bus.connect(notificationService, notificationPath, notificationService, QStringLiteral("NotificationClosed"),
                    &_closed, SLOT(record(uint, uint)));
    }

    // Shows a notification the way the application does; the server's id.
    uint show(const QString &summary) {
        // The argument types must match Notify's D-Bus signature, hence uint(0) and qint32(-1).
        // Zero replaces no earlier notification, and -1 leaves the timeout to the server.
        auto message = QDBusMessage::createMethodCall(notificationService, notificationPath, notificationService,
                                                      QStringLiteral("Notify"));
        message << QStringLiteral("Velmora") << uint(0) << QString() << summary << QStringLiteral("body")
                << QStringList() << QVariantMap() << qint32(-1);
        const QDBusReply<uint> reply = bus.call(message);
        // Zero stands for a failed call, as servers don't hand it out as an id.
        return reply.isValid() ? reply.value() : 0;
    }

    MethodResponse remove(Value arguments) {
        return callChannel(messenger, toastsChannel, QStringLiteral("remove"), std::move(arguments));
    }
    static Value removal(const QString &tag) {
        return ValueMap{{QStringLiteral("tag"), tag}, {QStringLiteral("aumid"), Value("Brastel.Quorel")}};
    }

    // `channel` is built from `bus` and `messenger`, so both must be declared before it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    Messenger messenger;
    runner::ToastChannel channel{messenger, bus};
    ClosedNotifications _closed;
    PrivateNotificationServer _ownServer;
};

// The second notification shows that a removal closes just the one it names.
TEST_F(ToastChannelTest, RemovesAShownNotificationOnce) {
    const uint id = show(QStringLiteral("to be removed"));
    ASSERT_NE(id, 0u);
    const uint other = show(QStringLiteral("stays"));

    const auto removed = remove(removal(QString::number(id)));
    ASSERT_EQ(removed.kind(), MethodResponse::Kind::success);
    EXPECT_EQ(removed.value(), Value(true));
    // The signal arrives separately from the method's answer, so the test has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return _closed.ids.contains(id); }));
    EXPECT_FALSE(_closed.ids.contains(other));

    // Gone now: nothing left to remove.
    EXPECT_EQ(remove(removal(QString::number(id))).value(), Value(false));
    EXPECT_EQ(remove(removal(QString::number(other))).value(), Value(true));
}

// With id 7 the first tags are "07", "+7" and "7 ", which a lenient number parser might accept.
// 4294967296 is 2^32, which would wrap to 0 in a uint. Each is a well-formed call that finds
// nothing, so the answer is success with false.
TEST_F(ToastChannelTest, TagsMatchExactly) {
    const uint id = show(QStringLiteral("exact"));
    ASSERT_NE(id, 0u);
    for (const auto &tag : {QStringLiteral("0") + QString::number(id), QStringLiteral("+") + QString::number(id),
                            QString::number(id) + QStringLiteral(" "), QStringLiteral("not a number"), QString(),
                            QStringLiteral("4294967296"), QStringLiteral("0")}) {
        const auto response = remove(removal(tag));
        ASSERT_EQ(response.kind(), MethodResponse::Kind::success) << tag.toStdString();
        EXPECT_EQ(response.value(), Value(false)) << tag.toStdString();
    }
    EXPECT_FALSE(_closed.ids.contains(id));
    // The exact tag still removes it, so none of the near misses had.
    EXPECT_EQ(remove(removal(QString::number(id))).value(), Value(true));
}

// Arguments of the wrong shape count as an unknown call, unlike a tag that matches nothing. The
// number 12 is refused where the text "12" would do.
TEST_F(ToastChannelTest, MalformedCallsAreNotImplemented) {
    const std::vector<std::pair<const char *, Value>> calls{
        {"no arguments", Value()},
        {"a list", Value(ValueList{Value("12"), Value("Brastel.Quorel")})},
        {"no aumid", Value(ValueMap{{QStringLiteral("tag"), Value("12")}})},
        {"a number as tag",
         Value(ValueMap{{QStringLiteral("tag"), qint32(12)}, {QStringLiteral("aumid"), Value("Brastel.Quorel")}})},
    };
    for (const auto &[name, arguments] : calls)
        EXPECT_EQ(remove(arguments).kind(), MethodResponse::Kind::notImplemented) << name;
    // Here the arguments are well formed and only the method name is unknown.
    EXPECT_EQ(callChannel(messenger, toastsChannel, QStringLiteral("clear"), removal(QStringLiteral("12"))).kind(),
              MethodResponse::Kind::notImplemented);
}

} // namespace

#include "toast_channel_test.moc"
