// The window's colour scheme from the desktop portal, served on the test
// session bus by a stand-in portal on a thread of its own.
#include "window_theme.h"

#include "run_task.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Runs a small settings portal on the session bus and checks that the window theme reads its
// colour scheme, falls back to the palette and follows later changes. The portal lives on its own
// thread with its own bus connection, so it can answer while the test's thread is busy in a
// theme's call. Tests set the value through PortalThread, and the theme gets it by Read or by the
// SettingChanged signal. The portal must be registered before a theme meant to use it is created.
const auto portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

} // namespace

class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Atomic because the test's thread writes it while Read runs on the portal's thread.
    std::atomic<uint> scheme{0};

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key) {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            // Once an error reply is sent, the value returned below is not sent as an answer.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        // The portal wraps the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme.load())));
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

namespace {

class PortalThread {
public:
    // The call blocks until the portal's thread has registered everything, so ready() is final
    // when the constructor returns. The object must be moved first, or a blocking call to its own
    // thread would deadlock.
    PortalThread() {
        _portal.moveToThread(&_thread);
        _thread.start();
        QMetaObject::invokeMethod(
            &_portal,
            [this] {
                // A named connection, apart from the shared sessionBus() that the test's side
                // uses.
                auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-portal"));
                _ready = bus.registerService(portalService) &&
                         bus.registerObject(portalPath, &_portal,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
            },
            Qt::BlockingQueuedConnection);
    }
    // Undoes the setup in order: leave the bus, hand the object back, close the connection, then
    // stop the thread. The blocking call needs the event loop, so quit() must come after it.
    ~PortalThread() {
        // Taken out here, because inside the lambda the current thread is the portal's.
        QThread *owner = QThread::currentThread();
        QMetaObject::invokeMethod(
            &_portal,
            [this, owner] {
                auto bus = QDBusConnection(QStringLiteral("stand-in-portal"));
                bus.unregisterObject(portalPath);
                bus.unregisterService(portalService);
                // An object can only be pushed away by the thread it lives in, so this has to run
                // there.
                _portal.moveToThread(owner);
            },
            Qt::BlockingQueuedConnection);
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-portal"));
        _thread.quit();
        _thread.wait();
    }
    bool ready() const { return _ready; }
    // Changes what the next Read returns, without telling themes that already exist.
    void setScheme(uint scheme) { _portal.scheme = scheme; }
    // Stores the value first, so that a theme that reads again on the signal sees the same one.
    // The signal is sent later, from the portal's thread.
    void announce(uint scheme) {
        _portal.scheme = scheme;
        QMetaObject::invokeMethod(&_portal, [this, scheme] {
            Q_EMIT _portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                          QDBusVariant(scheme));
        });
    }

private:
    QThread _thread;
    StandInPortal _portal;
    bool _ready = false;
};

bool sessionBus() { return QDBusConnection::sessionBus().isConnected(); }

// Each round builds a new theme, which has to pick up the value at its start. 1 is dark and 2 is
// light; 0 is no preference, so the palette decides and gives light again.
TEST(WindowTheme, FollowsThePortalsPreferenceElseThePalette) {
    ASSERT_TRUE(sessionBus()) << "needs a session bus: run the tests through scripts/test.sh";
    // No portal at all: the palette decides (light in the default style).
    EXPECT_EQ(runner::WindowTheme().scheme(), runner::ColorScheme::light);

    PortalThread portal;
    ASSERT_TRUE(portal.ready());
    const struct {
        uint value;
        runner::ColorScheme scheme;
    } cases[] = {{1, runner::ColorScheme::dark}, {2, runner::ColorScheme::light}, {0, runner::ColorScheme::light}};
    for (const auto &test : cases) {
        portal.setScheme(test.value);
        EXPECT_EQ(runner::WindowTheme().scheme(), test.scheme) << test.value;
    }
}

TEST(WindowTheme, FollowsAChangeWhileRunning) {
    ASSERT_TRUE(sessionBus()) << "needs a session bus: run the tests through scripts/test.sh";
    PortalThread portal;
    ASSERT_TRUE(portal.ready());
    // Starts from light, so that the announced 1 is a real change.
    portal.setScheme(2);
    runner::WindowTheme theme;
    std::optional<runner::ColorScheme> announced;
    QObject::connect(&theme, &runner::WindowTheme::schemeChanged,
                     [&](runner::ColorScheme scheme) { announced = scheme; });
    portal.announce(1);
    // The signal crosses the bus and two threads, so it can't have arrived when announce()
    // returns.
    ASSERT_TRUE(waitUntil([&] { return announced.has_value(); }));
    EXPECT_EQ(*announced, runner::ColorScheme::dark);
    EXPECT_EQ(theme.scheme(), runner::ColorScheme::dark);
}

} // namespace

#include "window_theme_test.moc"
