#pragma once

#include "engine/messenger.h"

#include "run_task.h"

// Calls the application's side of a channel as the runner does.
inline velmora::engine::MethodResponse callApp(velmora::engine::Messenger &messenger, const QString &channel,
                                               const QString &method, velmora::engine::Value arguments = {}) {
    velmora::engine::MethodChannel host(messenger, velmora::engine::Side::host, channel);
    return runTask(host.call(method, std::move(arguments)));
}
