#include "api/byte_stream_device.h"

#include <QMetaObject>

#include <cstring>
#include <utility>

ByteStreamDevice::ByteStreamDevice() {
    // Unbuffered: the device's own buffer would read ahead of the HTTP layer.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

ByteStreamDevice::~ByteStreamDevice() = default;

qint64 ByteStreamDevice::bytesAvailable() const { return _pending.size() - _readAt; }

bool ByteStreamDevice::atEnd() const { return _ended && isDrained(); }

void ByteStreamDevice::push(QByteArray block) {
    if (block.isEmpty() || _ended)
        return;
    if (isDrained()) {
        _pending = std::move(block);
        _readAt = 0;
    } else {
        _pending.append(block);
    }
    Q_EMIT readyRead();
}

void ByteStreamDevice::finish() {
    if (std::exchange(_ended, true))
        return;
    Q_EMIT readChannelFinished();
}

void ByteStreamDevice::fail() {
    if (_ended)
        return;
    // What was pushed but not read is dropped: the reader meets the end at
    // once, short of the length it was promised.
    _pending.clear();
    _readAt = 0;
    _ended = true;
    setErrorString(QStringLiteral("the body's stream failed"));
    Q_EMIT readChannelFinished();
}

void ByteStreamDevice::release() {
    _released = true;
    wakeFeeder();
}

qint64 ByteStreamDevice::readData(char *data, qint64 maxSize) {
    const auto available = bytesAvailable();
    if (available == 0)
        return _ended ? -1 : 0;
    const auto size = std::min(available, maxSize);
    std::memcpy(data, _pending.constData() + _readAt, size_t(size));
    _readAt += size;
    if (isDrained()) {
        _pending.clear();
        _readAt = 0;
        wakeFeederLater();
    }
    return size;
}

qint64 ByteStreamDevice::writeData(const char *, qint64) { return -1; }

void ByteStreamDevice::wakeFeederLater() {
    if (_feeder)
        QMetaObject::invokeMethod(this, &ByteStreamDevice::wakeFeeder, Qt::QueuedConnection);
}

void ByteStreamDevice::wakeFeeder() {
    // A late wake-up may find the feeder waiting for a newer block.
    if (_feeder && (isDrained() || _released))
        std::exchange(_feeder, {}).resume();
}
