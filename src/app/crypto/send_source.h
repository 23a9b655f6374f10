#pragma once

#include <QByteArray>
#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <stdexcept>

// A stream of byte blocks, produced as the consumer asks for them; dropping
// the generator cancels the producer.
using ByteStream = QCoro::AsyncGenerator<QByteArray>;

// The bytes of a file to upload, read range by range, so that an upload
// never needs the whole file in memory.
class SendSource {
public:
    virtual ~SendSource() = default;

    // The number of bytes; fixed for the life of the source.
    virtual qint64 length() const = 0;

    // The bytes from start to end (end exclusive); 0 <= start <= end <= length().
    virtual QCoro::Task<QByteArray> read(qint64 start, qint64 end) = 0;
};

// The file behind a source changed while it was being sent.
class SourceChangedError : public std::runtime_error {
public:
    SourceChangedError() : std::runtime_error("fichier modifié pendant l'envoi") {}
};
