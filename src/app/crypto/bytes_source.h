#pragma once

#include "crypto/send_source.h"

// A source over bytes already in memory.
class BytesSource final : public SendSource {
public:
    explicit BytesSource(QByteArray bytes) : _bytes(std::move(bytes)) {}

    qint64 length() const override { return _bytes.size(); }
    QCoro::Task<QByteArray> read(qint64 start, qint64 end) override;

private:
    QByteArray _bytes;
};
