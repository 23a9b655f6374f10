#pragma once

#include "crypto/send_source.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <memory>

// Streams over the encrypted attachment file (see file_cipher.h), so that
// files of any size are sent and received without being held whole.
namespace FileStream {

// Plaintext read, sealed and emitted per window of 16 chunks (1 MiB).
inline constexpr qint64 chunksPerWindow = 16;

// The encrypted file of a source: the 13-byte header first, then the sealed
// chunks of one window per block. Sealing runs on a worker thread of the
// stream's own, started when the consumer asks for the first window; one
// window is in flight at a time, so a slow consumer slows reading and
// encryption. The source's errors (for example SourceChangedError) end the
// stream unchanged; the worker's end it with SealingError. Dropping the
// stream stops the worker.
ByteStream sealStream(QByteArray key, std::shared_ptr<SendSource> source);

// The plaintext of an encrypted file that arrives as pieces of any sizes.
// plainLength is the attachment's plaintext size; chunks are opened in
// batches of at least 16 and the last chunk only once the input has ended.
// A wrong magic or a failed chunk ends the stream with "fichier chiffré
// corrompu" (FileFormatError); input that ends early, runs longer than the
// file or lacks a header ends it with "fichier chiffré incomplet", after the
// batches already emitted. Dropping the stream drops the input.
ByteStream openStream(QByteArray key, qint64 plainLength, ByteStream encrypted);

// Returns exactly the encrypted bytes [offset, offset + length) of a file.
using EncryptedFetch = std::function<QCoro::Task<QByteArray>(qint64 offset, qint64 length)>;

// The plaintext bytes [start, end) of a file whose nonce prefix is known
// (readPrefix of its first 13 bytes): fetches only the sealed chunks that
// cover the range, in one call. An empty range fetches nothing; a range
// outside 0..plainLength or reversed throws std::out_of_range ("plage
// 5-3 sur 100") before fetching.
QCoro::Task<QByteArray> openRange(QByteArray key, QByteArray prefix, qint64 plainLength, qint64 start, qint64 end,
                                  EncryptedFetch fetch);

} // namespace FileStream
