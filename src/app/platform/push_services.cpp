#include "platform/push_services.h"

#include "storage/preferences.h"

PushService &PushService::instance() {
    static PushService service;
    return service;
}

QCoro::Task<> PushService::init() { co_return; }

QCoro::Task<> PushService::registerDevice(ApiClient &) { co_return; }

// No registration was made, so there is no subscription to end.
QCoro::Task<> PushService::unregister() { co_return; }

QCoro::Task<> PushService::clearConversation(qint64) { co_return; }

QCoro::Task<> PushService::resetOwnChannel(Preferences &, QString) { co_return; }

QCoro::Task<> PushService::requestFullScreenCalls() { co_return; }

std::optional<QString> PushService::takePendingOpen() { return std::exchange(_pendingOpen, std::nullopt); }

std::optional<QString> PushService::takePendingAnswer() { return std::exchange(_pendingAnswer, std::nullopt); }

ApplePushService &ApplePushService::instance() {
    static ApplePushService service;
    return service;
}

QCoro::Task<> ApplePushService::registerDevice(ApiClient &, QString, bool, bool) { co_return; }

QCoro::Task<> ApplePushService::installSound(QString) { co_return; }

QCoro::Task<> ApplePushService::clearKeyring() { co_return; }

QCoro::Task<> ApplePushService::clearConversation(qint64) { co_return; }

QCoro::Task<std::optional<QString>> ApplePushService::takeLaunchRoute() { co_return std::nullopt; }

WebPushService &WebPushService::instance() {
    static WebPushService service;
    return service;
}

QCoro::Task<> WebPushService::refresh() { co_return; }

QCoro::Task<> WebPushService::notifyMessage(bool) { co_return; }

QCoro::Task<> WebPushService::notifyReaction(qint64, qint64) { co_return; }

QCoro::Task<> WebPushService::disable(Preferences &preferences) {
    preferences.setBool(QStringLiteral("web_push"), false);
    preferences.sync();
    co_return;
}

ShareIntentService &ShareIntentService::instance() {
    static ShareIntentService service;
    return service;
}

QCoro::Task<> ShareIntentService::init() { co_return; }
