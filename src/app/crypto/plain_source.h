#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The decrypted bytes of one attachment, read range by range; what the
// loopback media server serves to the video player.
class PlainSource {
public:
    virtual ~PlainSource() = default;

    // The plaintext size in bytes and the media type of the attachment.
    virtual qint64 size() const = 0;
    virtual QString mimeType() const = 0;

    // The decrypted bytes from start to end (end exclusive).
    virtual QCoro::Task<QByteArray> read(qint64 start, qint64 end) = 0;

    // Marks the source closed: no further read is started after this.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
};
