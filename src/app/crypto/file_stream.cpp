/*
 * Seals a source into the encrypted file format and opens such files again, either as a stream or
 * for one byte range. sealStream emits the header, then has a SealingWorker seal one window at a
 * time. openStream collects pieces until whole sealed chunks are available and passes them to
 * openChunks. openRange turns plaintext offsets into file offsets, fetches the covering chunks and
 * trims the result. In all three, the total chunk count derived from the plaintext length takes
 * part in sealing or opening.
 */
#include "crypto/file_stream.h"

#include "crypto/file_cipher.h"
#include "crypto/sealing_worker.h"

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace FileCipher;

namespace FileStream {

namespace {
constexpr qint64 windowSize = chunksPerWindow * chunkSize;
} // namespace

ByteStream sealStream(QByteArray key, std::shared_ptr<SendSource> source) {
    if (key.size() != AesGcm::keySize)
        throw std::invalid_argument("file key must be 32 bytes");
    QByteArray header = newFileHeader();
    // Taken before the yield, so the prefix does not depend on what becomes of header in the
    // consumer's hands.
    const QByteArray prefix = header.sliced(magicSize);
    co_yield header;

    const qint64 length = source->length();
    const qint64 total = chunkCount(length);
    SealingWorker worker(std::move(key), prefix, total);
    // 1,100,000 bytes make 17 chunks: window 0 reads [0, 1048576) and window 16 the other 51,424
    // bytes. An empty source still runs once and seals one empty chunk.
    for (qint64 first = 0; first < total; first += chunksPerWindow) {
        const qint64 start = first * chunkSize;
        const qint64 end = std::min(length, start + windowSize);
        QByteArray window = co_await source->read(start, end);
        // The chunk count was fixed from the length above, so a window of another size would no
        // longer fit it.
        if (window.size() != end - start)
            throw SourceChangedError();
        QByteArray sealed = co_await worker.seal(first, std::move(window));
        co_yield sealed;
    }
}

ByteStream openStream(QByteArray key, qint64 plainLength, ByteStream encrypted) {
    const qint64 total = chunkCount(plainLength);
    const qint64 bodyLength = sealedLength(plainLength) - headerSize;
    QByteArray prefix;
    QByteArray buffer;
    qint64 opened = 0;   // chunks already opened
    qint64 consumed = 0; // body bytes already opened

    for (auto piece = co_await encrypted.begin(); piece != encrypted.end(); co_await ++piece) {
        buffer.append(*piece);
        // An empty prefix means the header is still incomplete; pieces may split it anywhere.
        if (prefix.isEmpty()) {
            if (buffer.size() < headerSize)
                continue;
            prefix = readPrefix(buffer);
            buffer.remove(0, headerSize);
        }
        // More bytes than the file can hold: fail now rather than buffer them.
        if (consumed + buffer.size() > bodyLength)
            throw FileFormatError(incompleteMessage);
        // The last chunk is held back until the input ends.
        const qint64 batch = std::min<qint64>(buffer.size() / sealedChunkSize, total - opened - 1);
        // With small pieces and 20 chunks, 16 are opened here and the last 4 after the loop, since
        // only 3 may then precede the held-back one.
        if (batch < chunksPerWindow)
            continue;
        const qint64 batchBytes = batch * sealedChunkSize;
        QByteArray plain = openChunks(key, prefix, opened, total, QByteArrayView(buffer).first(batchBytes));
        buffer.remove(0, batchBytes);
        opened += batch;
        consumed += batchBytes;
        co_yield plain;
    }
    // Only an exact length passes. An empty plaintext still needs a body of one 16-byte tag.
    if (prefix.isEmpty() || consumed + buffer.size() != bodyLength)
        throw FileFormatError(incompleteMessage);
    QByteArray plain = openChunks(key, prefix, opened, total, buffer);
    co_yield plain;
}

QCoro::Task<QByteArray> openRange(QByteArray key, QByteArray prefix, qint64 plainLength, qint64 start, qint64 end,
                                  EncryptedFetch fetch) {
    if (start < 0 || end > plainLength || end < start)
        throw std::out_of_range("plage " + std::to_string(start) + "-" + std::to_string(end) + " sur " +
                                std::to_string(plainLength));
    // Needed before the chunk arithmetic: 65536-65536 would give first chunk 1 but last chunk 0.
    if (start == end)
        co_return QByteArray();
    const qint64 total = chunkCount(plainLength);
    const qint64 firstChunk = start / chunkSize;
    const qint64 lastChunk = (end - 1) / chunkSize;
    const qint64 from = headerSize + sealedChunkSize * firstChunk;
    const qint64 lastFrom = headerSize + sealedChunkSize * lastChunk;
    // The file's last chunk may be shorter. For bytes 70000-70010 of 100,000, chunk 1 starts at
    // 65,565 and the file ends at 100,045, so 34,480 bytes are fetched; 4,464 are then dropped in
    // front and 10 kept.
    const qint64 to = lastFrom + std::min(sealedChunkSize, sealedLength(plainLength) - lastFrom);
    const QByteArray sealed = co_await fetch(from, to - from);
    if (sealed.size() != to - from)
        throw FileFormatError(incompleteMessage);
    QByteArray plain = openChunks(key, prefix, firstChunk, total, sealed);
    // Dropping the front and the tail of a QByteArray moves no bytes.
    plain.remove(0, start - firstChunk * chunkSize);
    plain.truncate(end - start);
    co_return plain;
}

} // namespace FileStream
