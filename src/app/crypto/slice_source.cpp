/*
 * Collects the pieces of a freshly opened stream into one buffer of exactly the requested size.
 */
#include "crypto/slice_source.h"

#include <cstring>

QCoro::Task<QByteArray> SliceSource::read(qint64 start, qint64 end) {
    // An empty range never opens the file.
    if (start == end)
        co_return QByteArray();
    const qint64 wanted = end - start;
    QByteArray buffer(wanted, Qt::Uninitialized);
    qint64 received = 0;
    // Leaving this scope by an error drops the stream, which stops the reader.
    ByteStream pieces = _opener(start, end);
    for (auto it = co_await pieces.begin(); it != pieces.end(); co_await ++it) {
        const QByteArray &piece = *it;
        // Checked before the copy, since an extra byte would be written past the buffer.
        if (piece.size() > wanted - received)
            throw SourceChangedError();
        std::memcpy(buffer.data() + received, piece.constData(), piece.size());
        received += piece.size();
    }
    if (received != wanted)
        throw SourceChangedError();
    co_return buffer;
}
