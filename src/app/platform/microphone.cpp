/*
 * Asks the native side about the default microphone and the camera, and turns its answers into
 * values or exceptions. Both questions go through ask, which reduces a missing messenger, an error
 * and an unimplemented method to no value. The status in the answer then decides whether to raise,
 * so only an explicit refusal from the system stops the caller.
 */
#include "platform/microphone.h"

#include "platform/call_device_errors.h"
#include "platform/host_channels.h"
#include "platform/platform_logging.h"

#include "engine/messenger.h"

using velmora::engine::MethodChannel;
using velmora::engine::MethodResponse;
using velmora::engine::Side;
using velmora::engine::Value;

namespace {

// The answer's value; a failed call is logged with the prefix and gives none.
QCoro::Task<std::optional<Value>> ask(velmora::engine::Messenger *messenger, QString method, const char *logPrefix) {
    if (!messenger) {
        qCDebug(lcPlatform).noquote() << logPrefix << "no host channels";
        co_return std::nullopt;
    }
    // The channel object lives in this coroutine's frame, so it lasts until the answer has come.
    MethodChannel mic(*messenger, Side::app, Microphone::channel);
    const MethodResponse response = co_await mic.call(method);
    if (response.kind() == MethodResponse::Kind::success)
        co_return response.value();
    if (response.kind() == MethodResponse::Kind::error)
        qCDebug(lcPlatform).noquote() << logPrefix << response.error().code << response.error().message;
    else
        qCDebug(lcPlatform).noquote() << logPrefix << "not implemented";
    co_return std::nullopt;
}

// A missing status, or one that is not a string, gives an empty string, so such an answer raises
// nothing.
QString statusOf(const Value &answer) {
    const Value *status = answer.member(QStringLiteral("status"));
    return status && status->as<QString>() ? *status->as<QString>() : QString();
}

} // namespace

QCoro::Task<std::optional<QString>> Microphone::defaultId() { return defaultId(HostChannels::messenger()); }

QCoro::Task<std::optional<QString>> Microphone::defaultId(velmora::engine::Messenger *messenger) {
    const QString method = QStringLiteral("default");
    const std::optional<Value> answer = co_await ask(messenger, method, "call: microphone: ");
    // A successful call can still carry a null value, which counts as an unknown device just like
    // a failed call.
    if (!answer || answer->isNull())
        co_return std::nullopt;
    const QString status = statusOf(*answer);
    // The status is tested before the id, so an answer with "none" or "denied" raises even if it
    // also names a device.
    if (status == QLatin1String("none"))
        throw CallMicMissing();
    if (status == QLatin1String("denied"))
        throw CallMicDenied();
    const Value *id = answer->member(QStringLiteral("id"));
    if (!id || !id->as<QString>())
        co_return std::nullopt;
    co_return *id->as<QString>();
}

QCoro::Task<> Microphone::checkCamera() { return checkCamera(HostChannels::messenger()); }

QCoro::Task<> Microphone::checkCamera(velmora::engine::Messenger *messenger) {
    const QString method = QStringLiteral("camera");
    const std::optional<Value> answer = co_await ask(messenger, method, "call: camera: ");
    // No answer and any other status let the call go on.
    if (answer && statusOf(*answer) == QLatin1String("denied"))
        throw CallCameraDenied();
}
