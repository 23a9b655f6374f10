#pragma once

#include "crypto/send_source.h"

#include <QList>

#include <memory>
#include <optional>

// One replacement of bytes at a fixed place of a source.
struct SourcePatch {
    qint64 offset = 0;
    qint64 length = 0;
    // At least length bytes; none reads the range as zero bytes.
    std::optional<QByteArray> bytes;
};

// Another source with patches applied as its ranges are read, so that a
// large file can be changed in a few places without being copied. Patches
// apply in list order (a later one wins where they overlap); the wrapped
// source's bytes are never changed.
class PatchedSource final : public SendSource {
public:
    // Throws std::invalid_argument for a patch with a negative place or
    // fewer replacement bytes than it covers.
    PatchedSource(std::shared_ptr<SendSource> source, QList<SourcePatch> patches);

    qint64 length() const override { return _source->length(); }
    QCoro::Task<QByteArray> read(qint64 start, qint64 end) override;

private:
    std::shared_ptr<SendSource> _source;
    QList<SourcePatch> _patches;
};
