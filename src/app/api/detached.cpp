#include "api/detached.h"

#include <exception>

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(category).noquote() << prefix << error.what();
    } catch (...) {
        qCWarning(category).noquote() << prefix << "unknown error";
    }
}

} // namespace

void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix) {
    // A started QCoro task keeps running after its handle is dropped.
    guarded(std::move(task), category, prefix);
}
