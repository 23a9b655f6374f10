#pragma once

#include "service_http.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

// One HTTP/1.1 connection of the loopback service: reads requests (bodies by
// Content-Length or chunked), answers them one after another and keeps the
// connection alive until the client closes it. A WebSocket upgrade hands the
// socket, with the handshake still unread, to the upgrade callback.
class HttpConnection final : public QObject {
    Q_OBJECT
public:
    using Dispatch = std::function<ServiceResponse(ServiceRequest &)>;
    using Upgrade = std::function<bool(const ServiceRequest &)>;
    using HandOver = std::function<void(QTcpSocket *)>;

    // isUpgrade decides whether a request head is a WebSocket upgrade to take;
    // handOver then receives the socket.
    HttpConnection(QTcpSocket *socket, Dispatch dispatch, Upgrade isUpgrade, HandOver handOver, QObject *parent);

private:
    enum class Stage { head, body, answering };

    void readInput();
    bool readHead();
    bool readBody();
    bool readChunkedBody();
    void answer(ServiceResponse response);
    void writeHead(const ServiceResponse &response);
    void writeBody(ServiceResponse response, qint64 offset);
    void finishAnswer();
    void fail(int status);

    QPointer<QTcpSocket> _socket;
    Dispatch _dispatch;
    Upgrade _isUpgrade;
    HandOver _handOver;
    Stage _stage = Stage::head;
    ServiceRequest _request;
    qint64 _bodyLength = 0;
    bool _chunkedRequest = false;
    bool _closeAfterAnswer = false;
};
