#pragma once

#include "crypto/plain_source.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

// Serves published decrypted sources to the video player over HTTP on
// 127.0.0.1 (a port the system chooses), GET and HEAD with single byte
// ranges, in 256 KiB pieces, each flushed before the next one is read, so
// nothing decrypted is written to disk and a slow player slows the reading.
// Addresses hold 32 random hexadecimal digits and live until withdrawn.
// Destroying the server ends every connection it is serving.
class LoopbackMediaServer {
public:
    static constexpr qint64 piece = 256 * 1024;

    LoopbackMediaServer();
    ~LoopbackMediaServer();
    LoopbackMediaServer(const LoopbackMediaServer &) = delete;
    LoopbackMediaServer &operator=(const LoopbackMediaServer &) = delete;

    // The process's server; it listens from its first publication until the process ends.
    static LoopbackMediaServer &instance();

    // "http://127.0.0.1:PORT/m/TOKEN/video.EXT"; a failed start fails every publication.
    QCoro::Task<QString> publish(std::shared_ptr<PlainSource> source, QString extension);
    // Removes the address's source and closes it; an unknown address does nothing.
    void withdraw(const QString &address);

private:
    void _start();
    QCoro::Task<> _handle(QPointer<QTcpSocket> socket);

    std::unique_ptr<QTcpServer> _server;
    std::optional<QString> _startError;
    QHash<QString, std::shared_ptr<PlainSource>> _table;
};

QCoro::Task<QString> publishPlainSource(std::shared_ptr<PlainSource> source, QString extension);
void withdrawPlainSource(const QString &address);
