#pragma once

#include "engine/messenger.h"

#include <QDBusConnection>
#include <QObject>

namespace runner {

// "brastel.quorin/toasts": "remove" {"tag", "aumid"} closes a notification
// that the freedesktop notification server still shows. The tag is the
// server's id of the notification in decimal; the application keeps which
// of its notifications has which server id. Answers true when the server
// reported the notification closed, false when it was not shown (any more)
// or the server is unreachable. Other calls are not implemented.
class ToastChannel : public QObject {
    Q_OBJECT
public:
    ToastChannel(velmora::engine::Messenger &messenger, QDBusConnection bus);
    ~ToastChannel() override;

private Q_SLOTS:
    void notificationClosed(uint id, uint reason);

private:
    void handle(const velmora::engine::MethodCall &call, velmora::engine::Reply reply);
    void remove(uint id, velmora::engine::Reply reply);

    QDBusConnection _bus;
    velmora::engine::MethodChannel _channel;
    // Ids whose closing the server reported while a removal waited for it.
    QList<uint> _closed;
    int _waiting = 0;
};

} // namespace runner
