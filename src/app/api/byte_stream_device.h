#pragma once

#include <QByteArray>
#include <QIODevice>

#include <coroutine>

// The body of a streamed request: a sequential, read-only device that its
// feeder fills block by block while the HTTP layer reads it. The feeder pushes
// a block, awaits drained() until the reader has taken it (so a slow upload
// slows the producer), and ends the body with finish() or fail(). The reader
// sees read() return 0 while it waits for more and -1 once the body has ended
// or failed. Lives on the thread of its event loop.
class ByteStreamDevice final : public QIODevice {
public:
    ByteStreamDevice();
    ~ByteStreamDevice() override;

    bool isSequential() const override { return true; }
    // A stream cannot start over: a request that must be sent again fails.
    bool reset() override { return false; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

    // The feeder's side.
    void push(QByteArray block);
    void finish();
    void fail();
    // The reader is done with the body (its answer arrived or the request
    // failed): a feeder waiting in drained() is let go.
    void release();
    bool released() const { return _released; }

    // co_await drained(): resumes once the reader has taken everything pushed
    // so far, or once the device is released. Only one feeder may wait.
    auto drained() {
        struct Awaiter {
            ByteStreamDevice &device;
            bool await_ready() const noexcept { return device.isDrained() || device._released; }
            void await_suspend(std::coroutine_handle<> feeder) { device._feeder = feeder; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool isDrained() const { return _readAt == _pending.size(); }
    // Resumes the waiting feeder when what it waits for has come; runs from
    // the event loop, never inside the reader's call.
    void wakeFeederLater();
    void wakeFeeder();

    QByteArray _pending;
    qsizetype _readAt = 0;
    bool _ended = false;
    bool _released = false;
    std::coroutine_handle<> _feeder;
};
