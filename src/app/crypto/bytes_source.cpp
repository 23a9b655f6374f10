#include "crypto/bytes_source.h"

QCoro::Task<QByteArray> BytesSource::read(qint64 start, qint64 end) {
    // The whole content is shared, not copied. The copy is spelled out:
    // QCoro's return_value moves from any non-const lvalue, members included.
    if (start == 0 && end == _bytes.size())
        co_return QByteArray(_bytes);
    co_return _bytes.sliced(start, end - start);
}
