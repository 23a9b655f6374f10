/*
 * Makes the portal's two-step answer awaitable as one coroutine. run picks a random token,
 * subscribes to the Response signal of the handle that token leads to, sends the call, and then
 * waits until onResponse has stored the answer. The request object is owned by the coroutine, so
 * its signal connection lasts as long as the wait.
 */
#include "portal_request.h"

#include "desktop_portal.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

#include <memory>
#include <stdexcept>

namespace {

const auto requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The handle the portal gives a request of this connection with that token.
QString expectedHandle(const QString &token) {
    // A bus name such as ":1.42" loses its colon and has its dots replaced, so the handle ends in
    // "/request/1_42/" and the token.
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return desktop_portal::path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

bool PortalRequest::_listen(const QString &handle) {
    return QDBusConnection::sessionBus().connect(desktop_portal::service, handle, requestInterface,
                                                 QStringLiteral("Response"), this,
                                                 SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onResponse(uint response, const QVariantMap &results) {
    // Both values are stored before the signal goes out, because the emission can resume run,
    // which reads them.
    _response = response;
    _results = results;
    Q_EMIT answered();
}

QCoro::Task<std::optional<QVariantMap>> PortalRequest::run(QString interface, QString method, QVariantList arguments,
                                                           QVariantMap options) {
    auto request = std::make_unique<PortalRequest>();
    // The number is padded to eight hex digits: 255 gives "quorin000000ff". A fresh token for each
    // call keeps the handles of simultaneous requests apart.
    const QString token = QStringLiteral("quorin%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    // Listening before the call: the answer can come before the call returns.
    const QString expected = expectedHandle(token);
    if (!request->_listen(expected))
        throw std::runtime_error("cannot listen to the desktop portal");
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(desktop_portal::service, desktop_portal::path, interface, method);
    call.setArguments(arguments << options);
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusObjectPath> reply = watcher;
    if (reply.isError())
        throw std::runtime_error(("the desktop portal failed: " + reply.error().message()).toStdString());
    // Older portals choose the handle themselves.
    if (const QString handle = reply.value().path(); handle != expected)
        request->_listen(handle);
    // The answer may have arrived during the call, and then nothing is awaited: waiting for a
    // signal that has already been emitted would not end.
    while (!request->_response)
        co_await qCoro(request.get(), &PortalRequest::answered);
    if (*request->_response != 0)
        co_return std::nullopt;  // cancelled, or ended some other way
    co_return request->_results;
}
