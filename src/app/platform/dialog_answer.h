#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>

#include <coroutine>
#include <utility>

// The answer of a dialog: its result when it finishes, "rejected" when it is
// destroyed first (its owner closed it, or the application is going away): a
// bare await of `finished` would never resume then. Awaited under a name
// (g++ 12 destroys a temporary awaiter twice); the waiting code resumes on
// the next turn of the event loop, never inside the signal or the destructor.
// A dialog deleted on close is gone by then: read what it holds through a
// QPointer, or delete it only after the answer.
class DialogAnswer {
public:
    explicit DialogAnswer(QDialog *dialog) : _dialog(dialog) {}
    ~DialogAnswer() {
        QObject::disconnect(_finished);
        QObject::disconnect(_destroyed);
    }
    DialogAnswer(const DialogAnswer &) = delete;
    DialogAnswer &operator=(const DialogAnswer &) = delete;

    // g++ 12 copies an awaitable awaited as an lvalue: the awaiter refers back.
    struct Awaiter {
        DialogAnswer *answer;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { answer->wait(waiter); }
        int await_resume() const noexcept { return answer->_result; }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    void wait(std::coroutine_handle<> waiter) {
        _waiter = waiter;
        _finished = QObject::connect(_dialog, &QDialog::finished, _dialog, [this](int result) { end(result); });
        _destroyed = QObject::connect(_dialog, &QObject::destroyed, [this] { end(QDialog::Rejected); });
    }
    void end(int result) {
        QObject::disconnect(_finished);
        QObject::disconnect(_destroyed);
        _result = result;
        if (auto waiter = std::exchange(_waiter, nullptr))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    QDialog *_dialog;
    std::coroutine_handle<> _waiter;
    QMetaObject::Connection _finished;
    QMetaObject::Connection _destroyed;
    int _result = QDialog::Rejected;
};
