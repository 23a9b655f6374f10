#pragma once

#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// A PulseAudio server of the test's own with one null sink ("quorin_null"),
// which the process reaches through PULSE_SERVER while the object lives. What
// plays into the sink can be heard on its monitor ("quorin_null.monitor").
class PrivatePulseServer {
public:
    static constexpr const char *sink = "quorin_null";

    PrivatePulseServer() {
        if (!_home.isValid())
            return;
        const QString socket = QDir(_home.path()).filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"})
            environment.insert(QString::fromLatin1(name), _home.path());
        // Off the session bus: there every server takes the same well-known
        // name, and one that finds it taken serves nobody.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        _server.setProcessEnvironment(environment);
        _server.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                       QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                       QStringLiteral("--load=module-null-sink sink_name=") + QString::fromLatin1(sink)});
        if (!_server.waitForStarted(5000) || !waitUntil([&] { return QFile::exists(socket); }, std::chrono::seconds(5)))
            return;
        _previousServer = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        _exported = true;
        // The socket appears before the server serves clients: a client that
        // comes too early is refused, and an automatic sink then falls back
        // to another output.
        _running = waitUntil([] { return answers(); }, std::chrono::seconds(10));
    }
    ~PrivatePulseServer() {
        if (_exported)
            qputenv("PULSE_SERVER", _previousServer);
        _server.terminate();
        if (!_server.waitForFinished(3000))
            _server.kill();
    }
    PrivatePulseServer(const PrivatePulseServer &) = delete;
    PrivatePulseServer &operator=(const PrivatePulseServer &) = delete;

    // False when no sound server can run here.
    bool running() const { return _running; }

private:
    // Whether the server answers a client (PULSE_SERVER leads to it).
    static bool answers() {
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return info.waitForFinished(3000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
    }

    QTemporaryDir _home;
    QProcess _server;
    QByteArray _previousServer;
    bool _exported = false;
    bool _running = false;
};
