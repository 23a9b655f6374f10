/*
 * Takes down a desktop notification by its server id, over D-Bus. A request is checked, its tag is
 * turned into an id and a close call is sent without blocking. The server's reply and its closed
 * signal may come in either order, so the signal's slot collects ids while removals wait, and the
 * reply's callback looks there before it answers.
 */
#include "toast_channel.h"

#include "runner_logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>

#include <memory>
#include <optional>

namespace runner {

using namespace velmora::engine;

namespace {

const auto notificationService = QStringLiteral("org.freedesktop.Notifications");
const auto notificationPath = QStringLiteral("/org/freedesktop/Notifications");
const auto notificationInterface = QStringLiteral("org.freedesktop.Notifications");
// How long a server that answered the close may take to report it.
constexpr int closedNoticeMs = 1000;

std::optional<QString> stringMember(const Value &arguments, const QString &key) {
    const Value *member = arguments.member(key);
    const QString *text = member ? member->as<QString>() : nullptr;
    if (!text)
        return std::nullopt;
    return *text;
}

// The server id written in its one canonical decimal form ("12", never "012" or "+12").
std::optional<uint> serverIdOfTag(const QString &tag) {
    // Writing the number back and comparing it catches what the parser lets through: "012" parses
    // to 12, which prints as "12" and so is refused. A number too large for uint clears ok.
    bool ok = false;
    const uint id = tag.toUInt(&ok);
    if (!ok || id == 0 || QString::number(id) != tag)
        return std::nullopt;
    return id;
}

} // namespace

ToastChannel::ToastChannel(Messenger &messenger, QDBusConnection bus)
    : _bus(std::move(bus)), _channel(messenger, Side::host, QStringLiteral("brastel.quorin/toasts")) {
    _bus.connect(notificationService, notificationPath, notificationInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
    _channel.setHandler([this](const MethodCall &call, Reply reply) { handle(call, std::move(reply)); });
}

ToastChannel::~ToastChannel() = default;

void ToastChannel::handle(const MethodCall &call, Reply reply) {
    const auto tag = stringMember(call.arguments, QStringLiteral("tag"));
    const auto applicationId = stringMember(call.arguments, QStringLiteral("aumid"));
    if (call.method != QLatin1String("remove") || !tag || !applicationId) {
        reply.notImplemented();
        return;
    }
    const auto id = serverIdOfTag(*tag);
    if (!id || !_bus.isConnected()) {
        reply.success(false);
        return;
    }
    remove(*id, std::move(reply));
}

void ToastChannel::remove(uint id, Reply reply) {
    // Counted before the call goes out, so that a closed signal arriving ahead of the reply is
    // kept.
    ++_waiting;
    auto pending = std::make_shared<Reply>(std::move(reply));
    // The copies of this lambda share one reply. The last removal to finish empties the list;
    // clearing it sooner could lose an id that another removal still waits for.
    auto finish = [this, id, pending](bool closed) {
        pending->success(closed);
        if (--_waiting == 0)
            _closed.clear();
    };
    const auto message =
        QDBusMessage::createMethodCall(notificationService, notificationPath, notificationInterface, QStringLiteral("CloseNotification")) << id;
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, finish](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (call->isError()) {
            // The server answers an error for an id it does not show.
            finish(false);
            return;
        }
        if (_closed.contains(id)) {
            finish(true);
            return;
        }
        // The reply came first, so the signal gets a moment to follow. With this object as
        // context, the timer's callback is dropped once the channel is gone.
        QTimer::singleShot(closedNoticeMs, this, [this, id, finish] { finish(_closed.contains(id)); });
    });
}

void ToastChannel::notificationClosed(uint id, uint) {
    if (_waiting > 0)
        _closed.append(id);
}

} // namespace runner
