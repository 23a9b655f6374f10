/*
 * Encrypts and decrypts files as a header followed by separately sealed AES-GCM chunks. The header
 * holds a random prefix, which goes into the nonce of each chunk together with its index and a
 * flag for the last one. Chunks that were swapped, or a file cut at a chunk border, therefore fail
 * to open. Sealing and opening work on a run of chunks starting at a given index, so a file can be
 * handled in parts, provided the caller passes the same key, prefix and total each time.
 */
#include "crypto/file_cipher.h"

#include "crypto/secure_random.h"

#include <QtEndian>

#include <cstdint>
#include <limits>

namespace {

using namespace FileCipher;

QByteArray _nonce(QByteArrayView prefix, qint64 index, bool last) {
    if (prefix.size() != prefixSize)
        throw std::invalid_argument("file nonce prefix must be 7 bytes");
    // The index has to fit the four bytes it gets in the nonce. Beyond that it would wrap and
    // repeat a nonce under the same key, which GCM does not tolerate.
    if (index < 0 || index > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("file chunk index out of range");
    // Layout: seven bytes of prefix, the index as four big-endian bytes, then the last flag. Index
    // 258 is written as 00 00 01 02.
    QByteArray nonce(AesGcm::nonceSize, Qt::Uninitialized);
    std::copy_n(prefix.data(), prefixSize, nonce.data());
    qToBigEndian(static_cast<std::uint32_t>(index), nonce.data() + prefixSize);
    nonce[AesGcm::nonceSize - 1] = last ? '\x01' : '\x00';
    return nonce;
}

// Rounds up for values from zero on: 10 by 4 gives 13 / 4 = 3, 8 by 4 gives 11 / 4 = 2, and 0
// gives 0.
qint64 ceilDiv(qint64 value, qint64 divisor) { return (value + divisor - 1) / divisor; }

// Opens one sealed chunk into out (sealed.size() - tag bytes) or throws.
void openChunkInto(AesGcm::Cipher &cipher, QByteArrayView prefix, qint64 index, bool last, QByteArrayView sealed,
                   char *out) {
    if (sealed.size() < AesGcm::tagSize || !cipher.openInto(_nonce(prefix, index, last), sealed, out))
        throw FileFormatError(corruptMessage);
}

} // namespace

namespace FileCipher {

qint64 chunkCount(qint64 plainLength) {
    if (plainLength < 0 || plainLength > maxPlainLength)
        throw FileFormatError(corruptMessage);
    // An empty file still has one chunk, which is just a tag, so its emptiness is authenticated
    // too.
    return plainLength == 0 ? 1 : ceilDiv(plainLength, chunkSize);
}

qint64 sealedLength(qint64 plainLength) {
    const qint64 chunks = chunkCount(plainLength); // refuses the length before any sum
    return headerSize + plainLength + AesGcm::tagSize * chunks;
}

QByteArray newFileHeader() { return QByteArray(magic, magicSize) + secureRandomBytes(prefixSize); }

QByteArray readPrefix(QByteArrayView data) {
    if (data.size() < headerSize || data.first(magicSize) != QByteArrayView(magic, magicSize))
        throw FileFormatError(corruptMessage);
    return data.sliced(magicSize, prefixSize).toByteArray();
}

QByteArray sealChunks(QByteArrayView key, QByteArrayView prefix, qint64 first, qint64 total, QByteArrayView data) {
    const qint64 pieces = std::max<qint64>(1, ceilDiv(data.size(), chunkSize));
    if (first < 0 || first + pieces > total)
        throw std::invalid_argument("file chunks beyond the end of the file");
    // Chunks are found by multiplying the index by the full size, so a short one in the middle
    // would shift those behind it.
    if (data.size() % chunkSize != 0 && first + pieces != total)
        throw std::invalid_argument("only the last file chunk may be short");
    AesGcm::Cipher cipher(key);
    QByteArray out(data.size() + AesGcm::tagSize * pieces, Qt::Uninitialized);
    for (qint64 piece = 0; piece < pieces; ++piece) {
        const qint64 index = first + piece;
        const auto plain = data.sliced(piece * chunkSize, std::min<qint64>(chunkSize, data.size() - piece * chunkSize));
        cipher.sealInto(_nonce(prefix, index, index + 1 == total), plain, out.data() + piece * sealedChunkSize);
    }
    return out;
}

QByteArray openChunks(QByteArrayView key, QByteArrayView prefix, qint64 first, qint64 total, QByteArrayView data) {
    const qint64 pieces = std::max<qint64>(1, ceilDiv(data.size(), sealedChunkSize));
    // What remains after the full chunks. If chunks were 100 bytes and tags 16, 250 sealed bytes
    // would make 3 pieces with 18 in the last, while 240 would leave 8, too few for a tag. Empty
    // input fails here too.
    const qint64 lastPieceSize = data.size() - (pieces - 1) * sealedChunkSize;
    if (first < 0 || first + pieces > total || lastPieceSize < AesGcm::tagSize)
        throw FileFormatError(corruptMessage);
    AesGcm::Cipher cipher(key);
    QByteArray out(data.size() - AesGcm::tagSize * pieces, Qt::Uninitialized);
    for (qint64 piece = 0; piece < pieces; ++piece) {
        const qint64 index = first + piece;
        const qint64 offset = piece * sealedChunkSize;
        const auto sealed = data.sliced(offset, std::min<qint64>(sealedChunkSize, data.size() - offset));
        openChunkInto(cipher, prefix, index, index + 1 == total, sealed, out.data() + piece * chunkSize);
    }
    return out;
}

QByteArray decryptChunk(QByteArrayView key, QByteArrayView prefix, qint64 index, QByteArrayView sealedChunk,
                        bool last) {
    AesGcm::Cipher cipher(key);
    // Keeps the size from going negative for input shorter than a tag; openChunkInto then refuses
    // that input.
    QByteArray out(std::max<qint64>(0, sealedChunk.size() - AesGcm::tagSize), Qt::Uninitialized);
    openChunkInto(cipher, prefix, index, last, sealedChunk, out.data());
    return out;
}

QByteArray decryptFile(QByteArrayView key, QByteArrayView data) {
    const QByteArray prefix = readPrefix(data);
    const auto body = data.sliced(headerSize);
    if (body.size() < AesGcm::tagSize)
        throw FileFormatError(corruptMessage);
    // The total comes from the length of the body. If three chunks are cut to two, the second is
    // opened as the last one although it was sealed without that flag, so its nonce differs and
    // the tag check fails.
    return openChunks(key, prefix, 0, ceilDiv(body.size(), sealedChunkSize), body);
}

} // namespace FileCipher
