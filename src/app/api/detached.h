#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

// Starts a task that nobody awaits. Whatever it throws is caught and logged
// under the given category with the prefix, so no exception ever reaches the
// event loop.
void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix);
