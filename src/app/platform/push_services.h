#pragma once

#include "platform/outgoing_file.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApiClient;
class Preferences;

// The services that carry notifications and shared content from outside the
// application. Nothing reaches this desktop through them: no push
// registration is made and nothing is shared in, so their operations are
// the fixed, mostly empty ones that the application core calls at its
// fixed points. Desktop notifications are the desktop service's.

// Device push registration and notification actions waiting to be handled.
class PushService {
public:
    static PushService &instance();

    // Set by the root view; never called here.
    std::function<void(const QString &path)> openRoute;
    std::function<void()> onSync;
    std::function<void()> onCallPush;
    std::function<void(const QString &callId)> answerCall;

    QCoro::Task<> init();
    QCoro::Task<> registerDevice(ApiClient &client);
    QCoro::Task<> unregister();
    QCoro::Task<> clearConversation(qint64 conversationId);
    QCoro::Task<> resetOwnChannel(Preferences &preferences, QString channel);
    // The desktop offers no full-screen call notifications.
    QCoro::Task<> requestFullScreenCalls();
    // A route or a call answered from a notification, waiting: never any here.
    std::optional<QString> takePendingOpen();
    std::optional<QString> takePendingAnswer();

private:
    std::optional<QString> _pendingOpen;
    std::optional<QString> _pendingAnswer;
};

class ApplePushService {
public:
    static ApplePushService &instance();

    // Set by the root view; never called here.
    std::function<void(const QString &path)> openRoute;

    QCoro::Task<> registerDevice(ApiClient &client, QString language, bool notificationsOff, bool privatePreviews);
    QCoro::Task<> installSound(QString name);
    QCoro::Task<> clearKeyring();
    QCoro::Task<> clearConversation(qint64 conversationId);
    QCoro::Task<std::optional<QString>> takeLaunchRoute();
};

class WebPushService {
public:
    static WebPushService &instance();

    QCoro::Task<> refresh();
    QCoro::Task<> notifyMessage(bool isPrivate);
    QCoro::Task<> notifyReaction(qint64 conversationId, qint64 messageId);
    // Sets the preference "web_push" to false.
    QCoro::Task<> disable(Preferences &preferences);
};

// What another program shared into the application, waiting for the share screen: a text (possibly empty) and
// files.
struct SharedContent {
    QString text;
    QList<OutgoingFile> files;
};

// The one holder of a pending share. Nothing shares into this desktop build, so only tests set one; the share
// screen and the route guard listen to it.
class ShareIntentService {
public:
    using Listener = std::function<void()>;

    static ShareIntentService &instance();

    // The share waiting, none when there is none; a new share is a new object, so holders tell shares apart.
    std::shared_ptr<const SharedContent> pending() const { return _pending; }
    // Replaces the pending share (none clears it) and tells every listener.
    void setPending(std::optional<SharedContent> share);
    // Tells the listener of every change until `unlisten` with the answered id.
    int listen(Listener listener);
    void unlisten(int id);
    std::size_t listenerCount() const { return _listeners.size(); }

    QCoro::Task<> init();

private:
    std::shared_ptr<const SharedContent> _pending;
    std::vector<std::pair<int, Listener>> _listeners;
    int _nextId = 1;
};
