#pragma once

#include "engine/value.h"

#include <QCoroTask>
#include <QString>

#include <stdexcept>

namespace velmora::engine {
class Messenger;
}

// A call on a native channel that did not succeed: the host answered an
// error, or nothing on the host serves the method ("not_implemented").
class ChannelCallError : public std::runtime_error {
public:
    ChannelCallError(QString code, const QString &message);
    const QString &code() const { return _code; }

private:
    QString _code;
};

// Calls the host's side of the channel and answers its value; anything but a
// success is thrown as ChannelCallError.
QCoro::Task<velmora::engine::Value> callChannel(velmora::engine::Messenger &messenger, QString channel,
                                                QString method, velmora::engine::Value arguments = {});
