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
        _running = true;
    }
    ~PrivatePulseServer() {
        if (_running)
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
    QTemporaryDir _home;
    QProcess _server;
    QByteArray _previousServer;
    bool _running = false;
};
