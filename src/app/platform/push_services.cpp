/*
 * Supplies the notification and sharing services, where most operations are coroutines that finish
 * at once without effect. The parts that do work are the stored web push preference and the
 * pending share, which setPending replaces before it calls the listeners. Each service is one
 * object made on first use.
 */
#include "platform/push_services.h"

#include "storage/preferences.h"

#include <algorithm>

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

// Reading also empties the field, so a waiting route would be handed out once.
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
    // The setting is stored even though no subscription exists here.
    preferences.setBool(QStringLiteral("web_push"), false);
    preferences.sync();
    co_return;
}

ShareIntentService &ShareIntentService::instance() {
    static ShareIntentService service;
    return service;
}

void ShareIntentService::setPending(std::optional<SharedContent> share) {
    // Set before the listeners run, so pending() already gives them the new value. Holders of the
    // previous share keep their own object alive.
    _pending = share ? std::make_shared<const SharedContent>(std::move(*share)) : nullptr;
    // A listener may come or go while another is told: each is told only while it still listens.
    std::vector<int> ids;
    // Ids are collected because listen and unlisten can move the vector's elements and invalidate
    // iterators. If listener 1 removes 2 out of 1, 2 and 3, then 3 is still told. A listener added
    // meanwhile waits for the next change.
    for (const auto &entry : _listeners)
        ids.push_back(entry.first);
    for (const int id : ids) {
        const auto found = std::find_if(_listeners.begin(), _listeners.end(), [id](const auto &entry) { return entry.first == id; });
        if (found == _listeners.end())
            continue;
        // Called through a copy, since a listener that removes itself would otherwise destroy the
        // function while it runs.
        const Listener listener = found->second;
        listener();
    }
}

int ShareIntentService::listen(Listener listener) {
    // Ids count up from 1 and are not reused after unlisten, so an old id cannot remove a newer
    // listener.
    const int id = _nextId++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void ShareIntentService::unlisten(int id) {
    // An unknown or already removed id changes nothing.
    std::erase_if(_listeners, [id](const auto &entry) { return entry.first == id; });
}

QCoro::Task<> ShareIntentService::init() { co_return; }
