#pragma once

// Calls a runner channel the way the application does, and waits for the answer.
#include "engine/messenger.h"

#include "run_task.h"

inline velmora::engine::MethodResponse callChannel(velmora::engine::Messenger &messenger, const QString &channel,
                                                   const QString &method, velmora::engine::Value arguments = {}) {
    velmora::engine::MethodChannel app(messenger, velmora::engine::Side::app, channel);
    return runTask(app.call(method, std::move(arguments)));
}

// The member of a map answer, or null; it lives as long as the answer.
inline const velmora::engine::Value &memberOf(const velmora::engine::Value &map, const char *key) {
    static const velmora::engine::Value none;
    const auto *member = map.member(QString::fromUtf8(key));
    return member ? *member : none;
}
