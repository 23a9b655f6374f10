/*
 * Carries method calls and their answers between two sides over named channels.
 * Messenger::invoke() queues a dispatch, which looks up the opposite side's handler and hands it a
 * Reply; the Reply queues the answer on the messenger again, and there the caller's callback runs.
 * The handler map has no lock, so setHandler() belongs on the messenger's thread. Channels and
 * replies hold weak pointers to the messenger, and once it is gone their calls and answers are
 * dropped.
 */
#include "messenger.h"

#include "engine_logging.h"

#include <QCoroSignal>

namespace velmora::engine {

// Carries one answer to a waiting coroutine.
class PendingResponse : public QObject {
    Q_OBJECT
public:
    // The signal carries no data, so this must be filled in before answered() is emitted.
    MethodResponse response;
Q_SIGNALS:
    void answered();
};

namespace {

Side otherSide(Side side) { return side == Side::host ? Side::app : Side::host; }

} // namespace

MethodResponse MethodResponse::success(Value value) {
    MethodResponse response;
    response._kind = Kind::success;
    response._value = std::move(value);
    return response;
}

MethodResponse MethodResponse::failure(MethodError error) {
    MethodResponse response;
    response._kind = Kind::error;
    response._error = std::move(error);
    return response;
}

// A default response already has the kind notImplemented.
MethodResponse MethodResponse::notImplemented() { return {}; }

Reply::Reply(QPointer<Messenger> messenger, Deliver deliver)
    : _messenger(std::move(messenger)), _deliver(std::move(deliver)) {}

Reply &Reply::operator=(Reply &&other) noexcept {
    if (this != &other) {
        // The call being overwritten still gets its answer, through its own messenger, before the
        // other reply's parts move in.
        if (_deliver)
            answer(MethodResponse::failure({QStringLiteral("no_reply"), {}, {}}));
        _messenger = std::move(other._messenger);
        _deliver = std::move(other._deliver);
    }
    return *this;
}

Reply::~Reply() {
    if (_deliver) {
        qCWarning(lcEngine) << "a method call was dropped without an answer";
        answer(MethodResponse::failure({QStringLiteral("no_reply"), {}, {}}));
    }
}

void Reply::success(Value value) { answer(MethodResponse::success(std::move(value))); }

void Reply::error(QString code, QString message, Value details) {
    answer(MethodResponse::failure({std::move(code), std::move(message), std::move(details)}));
}

void Reply::notImplemented() { answer(MethodResponse::notImplemented()); }

void Reply::answer(MethodResponse response) {
    // Emptying _deliver first means a second answer, or the destructor, finds nothing left to
    // send.
    auto deliver = std::exchange(_deliver, nullptr);
    if (!deliver || !_messenger)
        return;
    // Queued even on the messenger's own thread, so the caller's callback does not run inside the
    // handler that answers.
    QMetaObject::invokeMethod(
        _messenger.data(),
        [deliver = std::move(deliver), response = std::move(response)]() mutable { deliver(std::move(response)); },
        Qt::QueuedConnection);
}

Messenger::Messenger(QObject *parent) : QObject(parent) {}

Messenger::~Messenger() = default;

void Messenger::setHandler(Side side, const QString &channel, MethodHandler handler) {
    if (handler)
        _handlers[{side, channel}] = std::move(handler);
    else
        _handlers.erase({side, channel});
}

void Messenger::invoke(Side from, const QString &channel, MethodCall call, ResponseCallback onResponse) {
    // The handler is looked up when the queued call runs, so one set after invoke() but before
    // that turn is still found.
    QMetaObject::invokeMethod(
        this,
        [this, to = otherSide(from), channel, call = std::move(call), onResponse = std::move(onResponse)]() mutable {
            dispatch(to, channel, std::move(call), std::move(onResponse));
        },
        Qt::QueuedConnection);
}

void Messenger::dispatch(Side to, const QString &channel, MethodCall call, ResponseCallback onResponse) {
    // Made before the lookup so that each path below ends in an answer. If the handler throws
    // while it still holds the reply, the reply's destructor sends "no_reply", which is why the
    // catch block only logs.
    Reply reply(this, [onResponse = std::move(onResponse)](MethodResponse response) {
        if (onResponse)
            onResponse(std::move(response));
    });
    const auto handler = _handlers.find({to, channel});
    if (handler == _handlers.end()) {
        reply.notImplemented();
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const MethodHandler serve = handler->second;
    try {
        serve(call, std::move(reply));
    } catch (const std::exception &error) {
        qCWarning(lcEngine) << "handler of" << channel << call.method << "failed:" << error.what();
    }
}

MethodChannel::MethodChannel(Messenger &messenger, Side side, QString name)
    : _messenger(&messenger), _side(side), _name(std::move(name)) {}

MethodChannel::~MethodChannel() {
    // _serving keeps a channel object used only for calls from removing a handler that another
    // object set for the same side and name.
    if (_serving && _messenger)
        _messenger->setHandler(_side, _name, nullptr);
}

void MethodChannel::setHandler(MethodHandler handler) {
    if (!_messenger)
        return;
    // Read before the move below, which may leave the handler empty.
    _serving = static_cast<bool>(handler);
    _messenger->setHandler(_side, _name, std::move(handler));
}

void MethodChannel::invoke(const QString &method, Value arguments, ResponseCallback onResponse) {
    // Without a messenger onResponse is not called, so call() makes its own check before it starts
    // to wait.
    if (!_messenger)
        return;
    _messenger->invoke(_side, _name, {method, std::move(arguments)}, std::move(onResponse));
}

QCoro::Task<MethodResponse> MethodChannel::call(QString method, Value arguments) {
    if (!_messenger)
        co_return MethodResponse::notImplemented();
    // Shared with the callback, so an answer that arrives after the coroutine was destroyed still
    // has an object to write to.
    auto pending = std::make_shared<PendingResponse>();
    // Answers always arrive through the event loop, after this coroutine waits.
    invoke(method, std::move(arguments), [pending](MethodResponse response) {
        pending->response = std::move(response);
        Q_EMIT pending->answered();
    });
    co_await qCoro(pending.get(), &PendingResponse::answered);
    MethodResponse response = pending->response;
    co_return response;
}

} // namespace velmora::engine

#include "messenger.moc"
