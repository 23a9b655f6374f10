/*
 * Lets one process hold a lock file and serve a local socket beside it, while later starts fail to
 * take the lock and send a short request over that socket. The holder reads requests through
 * signals in its event loop; the asking side uses blocking waits with timeouts, so it needs no
 * event loop.
 */
#include "single_instance.h"

#include "runner_logging.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace runner {

namespace {

const auto instanceName = QStringLiteral("BrastelQuorelSingleInstance");
const QByteArray showRequest = "show\n";
constexpr int connectTimeoutMs = 1000;
constexpr int requestTimeoutMs = 1000;

} // namespace

SingleInstance::SingleInstance(const QString &folder)
    : _lockPath(QDir(folder).filePath(instanceName + QStringLiteral(".lock"))),
      _socketPath(QDir(folder).filePath(instanceName + QStringLiteral(".socket"))), _lock(_lockPath) {
    // A lock is stale only when its process is gone, never by its age.
    _lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    // A timeout of 0 tries once without waiting, so a second start learns at once that it is not
    // the first.
    if (_lock.tryLock(0)) {
        listen();
        return true;
    }
    // This error means that another process holds the lock. Others, such as a folder that cannot
    // be written, let the program start, but without listening.
    if (_lock.error() == QLockFile::LockFailedError)
        return false;
    qCWarning(lcRunner) << "single-instance lock unavailable at" << _lockPath << "; starting without the check";
    return true;
}

void SingleInstance::listen() {
    // We hold the lock, so a socket file left there belongs to a dead instance.
    QLocalServer::removeServer(_socketPath);
    _server = new QLocalServer(this);
    // Limits the socket to the same user; it has to be set before listen to take effect.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_socketPath)) {
        qCWarning(lcRunner) << "cannot listen for later starts:" << _server->errorString();
        return;
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // With fewer than the 5 bytes of "show\n" nothing is consumed, and the next readyRead
        // tries again.
        const auto readRequest = [this, socket] {
            // One short request; anything else is dropped.
            if (socket->bytesAvailable() < showRequest.size())
                return;
            const bool show = socket->read(showRequest.size()) == showRequest;
            socket->disconnectFromServer();
            if (show)
                Q_EMIT showRequested();
        };
        connect(socket, &QLocalSocket::readyRead, socket, readRequest);
        // Bytes that arrived before the connection was made would raise no further signal, so they
        // are looked for once directly.
        readRequest();
    }
}

bool SingleInstance::askRunningInstanceToShow() {
    QLocalSocket socket;
    socket.connectToServer(_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(showRequest);
    const bool sent = socket.waitForBytesWritten(requestTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

} // namespace runner
