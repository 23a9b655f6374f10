#pragma once

#include "engine_export.h"
#include "value.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>

namespace velmora::engine {

// The two ends of the messenger: the host program (the runner and its
// plug-ins) and the application library.
enum class Side { host, app };

struct MethodCall {
    QString method;
    Value arguments;
};

struct MethodError {
    QString code;
    QString message;
    Value details;
    friend bool operator==(const MethodError &, const MethodError &) = default;
};

// The answer to one call: a value, an error, or "not implemented" (nobody
// serves the channel, or its handler does not know the method).
class VELMORA_ENGINE_EXPORT MethodResponse {
public:
    enum class Kind { success, error, notImplemented };

    static MethodResponse success(Value value = {});
    static MethodResponse failure(MethodError error);
    static MethodResponse notImplemented();

    Kind kind() const { return _kind; }
    const Value &value() const { return _value; }
    const MethodError &error() const { return _error; }

private:
    Kind _kind = Kind::notImplemented;
    Value _value;
    MethodError _error;
};

class Messenger;

// The one answer a handler owes to a call. It may be kept and answered later,
// from any thread; the answer reaches the caller on the event loop. Only the
// first answer counts; a reply dropped unanswered answers the error "no_reply",
// so a caller never waits forever.
class VELMORA_ENGINE_EXPORT Reply {
public:
    using Deliver = std::function<void(MethodResponse)>;

    Reply(QPointer<Messenger> messenger, Deliver deliver);
    Reply(Reply &&) noexcept = default;
    Reply &operator=(Reply &&) noexcept;
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    ~Reply();

    void success(Value value = {});
    void error(QString code, QString message = {}, Value details = {});
    void notImplemented();

private:
    void answer(MethodResponse response);

    QPointer<Messenger> _messenger;
    Deliver _deliver;
};

using MethodHandler = std::function<void(const MethodCall &, Reply)>;
using ResponseCallback = std::function<void(MethodResponse)>;

// Named method channels between the host and the application. A call made on
// one side reaches the handler that the other side set for that channel name.
// Calls and answers always travel through the event loop of the messenger's
// thread, never synchronously, and handlers run there.
class VELMORA_ENGINE_EXPORT Messenger : public QObject {
    Q_OBJECT
public:
    explicit Messenger(QObject *parent = nullptr);
    ~Messenger() override;

    // Serves `channel` on `side`; an empty handler stops serving it.
    void setHandler(Side side, const QString &channel, MethodHandler handler);
    // Calls the other side's handler of `channel`. Safe from any thread.
    void invoke(Side from, const QString &channel, MethodCall call, ResponseCallback onResponse);

private:
    void dispatch(Side to, const QString &channel, MethodCall call, ResponseCallback onResponse);

    std::map<std::pair<Side, QString>, MethodHandler> _handlers;
};

// One side's view of one named channel.
class VELMORA_ENGINE_EXPORT MethodChannel {
public:
    MethodChannel(Messenger &messenger, Side side, QString name);
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return _name; }
    // The channel stops being served when this object goes.
    void setHandler(MethodHandler handler);
    void invoke(const QString &method, Value arguments, ResponseCallback onResponse);
    // The same as a task that finishes with the answer.
    QCoro::Task<MethodResponse> call(QString method, Value arguments = {});

private:
    QPointer<Messenger> _messenger;
    Side _side;
    QString _name;
    bool _serving = false;
};

} // namespace velmora::engine
