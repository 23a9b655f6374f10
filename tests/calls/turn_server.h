#pragma once

// A TURN server of our own on loopback (coturn), which a test can stop and
// start again on the same port to cut and restore a relayed link.
#include "api/json.h"
#include "run_task.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

class TestTurnServer {
public:
    TestTurnServer() : _port(freeUdpPort()) {}
    ~TestTurnServer() { stop(); }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("turnserver")).isEmpty(); }

    // True once it listens.
    bool start() {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(QStringLiteral("turnserver"),
                       {"-n", "--listening-ip", "127.0.0.1", "--relay-ip", "127.0.0.1", "-p", QString::number(_port),
                        "--min-port", "51000", "--max-port", "51999", "--allow-loopback-peers", "-a", "-u",
                        "velmora:relay-secret", "-r", "velmora", "--no-cli", "--no-tls", "--no-dtls", "--log-file",
                        "stdout", "--pidfile", _scratch.filePath("turn.pid"), "--userdb", _scratch.filePath("turn.db")});
        if (!_process.waitForStarted())
            return false;
        QByteArray log;
        return waitUntil([&] {
            log += _process.readAll();
            return log.contains("Total General servers");
        });
    }
    void stop() {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.kill();
        _process.waitForFinished();
    }

    // The ICE server list that the service hands to both ends.
    Json servers() const {
        return Json::array({Json{{"urls", QStringLiteral("turn:127.0.0.1:%1").arg(_port).toStdString()},
                                 {"username", "velmora"},
                                 {"credential", "relay-secret"}}});
    }

private:
    static quint16 freeUdpPort() {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        return probe.localPort();
    }

    QTemporaryDir _scratch;
    QProcess _process;
    quint16 _port;
};
