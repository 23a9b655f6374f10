/*
 * Reads a range from the wrapped source, then overlays the part of each patch that falls inside
 * it. The constructor checks every patch once, so read can copy replacement bytes without checking
 * their size again.
 */
#include "crypto/patched_source.h"

#include <algorithm>
#include <cstring>

PatchedSource::PatchedSource(std::shared_ptr<SendSource> source, QList<SourcePatch> patches)
    : _source(std::move(source)), _patches(std::move(patches)) {
    for (const SourcePatch &patch : _patches) {
        if (patch.offset < 0 || patch.length < 0 || (patch.bytes && patch.bytes->size() < patch.length))
            throw std::invalid_argument("malformed source patch");
    }
}

QCoro::Task<QByteArray> PatchedSource::read(qint64 start, qint64 end) {
    QByteArray bytes = co_await _source->read(start, end);
    // The patch offsets below assume a full buffer; a short one would let the copy run past its
    // end.
    if (bytes.size() != end - start)
        throw SourceChangedError();
    for (const SourcePatch &patch : _patches) {
        // Reading 100 to 200 with a patch of 20 bytes at 190 gives from 190 and to 200: 10 bytes
        // land at index 90.
        const qint64 from = std::max(start, patch.offset);
        const qint64 to = std::min(end, patch.offset + patch.length);
        if (from >= to)
            continue;
        // data() detaches: the wrapped source's bytes are copied before the
        // first change and never modified themselves.
        char *target = bytes.data() + (from - start);
        if (patch.bytes)
            std::memcpy(target, patch.bytes->constData() + (from - patch.offset), to - from);
        else
            std::memset(target, 0, to - from);
    }
    co_return bytes;
}
