#pragma once

#include "crypto/plain_source.h"

#include <functional>

// A decrypted source over bytes in memory; counts its reads and can run a
// hook before each one (to withdraw a source in the middle of a transfer).
class MemoryPlainSource final : public PlainSource {
public:
    MemoryPlainSource(QByteArray bytes, QString mime) : _bytes(std::move(bytes)), _mime(std::move(mime)) {}

    qint64 size() const override { return _bytes.size(); }
    QString mimeType() const override { return _mime; }
    QCoro::Task<QByteArray> read(qint64 start, qint64 end) override {
        ++reads;
        if (beforeRead)
            beforeRead();
        co_return _bytes.mid(start, end - start);
    }
    void close() override { _closed = true; }
    bool isClosed() const override { return _closed; }

    int reads = 0;
    std::function<void()> beforeRead;

private:
    QByteArray _bytes;
    QString _mime;
    bool _closed = false;
};
