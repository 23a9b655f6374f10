/*
 * Sends one method call over a channel and turns its three possible outcomes into either a
 * returned value or a thrown ChannelCallError.
 */
#include "platform/channel_call.h"

#include "engine/messenger.h"

using namespace velmora::engine;

// The base is initialised before _code, so the message is built while code still holds its text.
ChannelCallError::ChannelCallError(QString code, const QString &message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), _code(std::move(code)) {}

QCoro::Task<Value> callChannel(Messenger &messenger, QString channel, QString method, Value arguments) {
    MethodChannel endpoint(messenger, Side::app, channel);
    const MethodResponse response = co_await endpoint.call(method, std::move(arguments));
    switch (response.kind()) {
    case MethodResponse::Kind::success:
        co_return response.value();
    case MethodResponse::Kind::error:
        throw ChannelCallError(response.error().code, response.error().message);
    case MethodResponse::Kind::notImplemented:
        break;
    }
    // Reached only for notImplemented; channel "a/b" and method "read" give "not_implemented: a/b
    // read".
    throw ChannelCallError(QStringLiteral("not_implemented"), channel + u' ' + method);
}
