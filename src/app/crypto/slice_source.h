#pragma once

#include "crypto/send_source.h"

#include <functional>

// A source over a file that is opened anew for each range read. The length
// is measured when the source is made; a read that gets fewer or more bytes
// than asked fails with SourceChangedError, so a file that was cut or grew
// while it was being sent is never sent half-changed. (A change of content
// that keeps the length is not detected.)
class SliceSource final : public SendSource {
public:
    // Opens the file at [start, end) and yields its bytes in pieces of any size.
    using Opener = std::function<ByteStream(qint64 start, qint64 end)>;

    SliceSource(qint64 length, Opener opener) : _length(length), _opener(std::move(opener)) {}

    qint64 length() const override { return _length; }
    QCoro::Task<QByteArray> read(qint64 start, qint64 end) override;

private:
    qint64 _length;
    Opener _opener;
};
