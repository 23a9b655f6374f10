#pragma once

#include "../tests/service/loopback_service.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <type_traits>

// The loopback service on a thread of its own, as a real service runs apart
// from the client: its answers (a sync page of thousands of conversations)
// cost the client's event loop nothing, so a stall measured on that loop is
// the client's own. Every call reaches the service on its thread.
class ServiceThread {
public:
    ServiceThread() {
        _thread.start();
        _context.moveToThread(&_thread);
        QMetaObject::invokeMethod(
            &_context,
            [this] {
                _service = std::make_unique<LoopbackService>();
                _service->listen();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServiceThread() {
        QMetaObject::invokeMethod(&_context, [this] { _service.reset(); }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    ServiceThread(const ServiceThread &) = delete;
    ServiceThread &operator=(const ServiceThread &) = delete;

    // Runs `use` with the service on the service's thread and answers its result.
    template <typename Use>
    auto call(Use use) {
        using Result = std::invoke_result_t<Use, LoopbackService &>;
        Result result{};
        QMetaObject::invokeMethod(&_context, [&] { result = use(*_service); }, Qt::BlockingQueuedConnection);
        return result;
    }

private:
    QThread _thread;
    QObject _context;
    std::unique_ptr<LoopbackService> _service;
};
