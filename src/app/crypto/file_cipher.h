#pragma once

#include "crypto/aes_gcm.h"

#include <QByteArray>
#include <QByteArrayView>

#include <stdexcept>

// A structural or cryptographic fault of an encrypted attachment file.
class FileFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encrypted attachment file: the magic "KVORF1", a 7-byte nonce prefix
// drawn once per file, then the plaintext cut into 64 KiB chunks, each sealed
// with AES-256-GCM under the file's own key. A chunk's nonce is the prefix,
// its index (32-bit big-endian) and a byte that marks the last chunk, so any
// reordering, dropping, duplicating or truncating of chunks fails to open.
//
// Every operation is stateless and may run on any thread.
namespace FileCipher {

inline constexpr qsizetype chunkSize = 65'536;
inline constexpr qsizetype sealedChunkSize = chunkSize + AesGcm::tagSize;
inline constexpr qsizetype magicSize = 6;
inline constexpr qsizetype prefixSize = 7;
inline constexpr qsizetype headerSize = magicSize + prefixSize;
inline constexpr char magic[] = "KVORF1";
// A chunk's index is a 32-bit number: a file holds at most 2^32 chunks.
inline constexpr qint64 maxChunkCount = qint64(1) << 32;
inline constexpr qint64 maxPlainLength = maxChunkCount * chunkSize;

inline constexpr char corruptMessage[] = "fichier chiffré corrompu";
inline constexpr char incompleteMessage[] = "fichier chiffré incomplet";

// Number of chunks of a plaintext: 1 for an empty one. Throws
// FileFormatError for a length that no file can hold (negative, or beyond
// maxPlainLength), as a declared length from outside may be.
qint64 chunkCount(qint64 plainLength);

// Size of the encrypted file of a plaintext: header, plaintext and one tag
// per chunk. Throws FileFormatError as chunkCount does.
qint64 sealedLength(qint64 plainLength);

// "KVORF1" followed by a fresh random nonce prefix.
QByteArray newFileHeader();

// The nonce prefix of an encrypted file's first bytes. Throws FileFormatError
// when fewer than 13 bytes are given or the magic is wrong.
QByteArray readPrefix(QByteArrayView data);

// Seals data as the consecutive chunks first, first + 1, ... of a file of
// total chunks and returns the sealed chunks concatenated. data starts on a
// chunk boundary and holds whole chunks, except that it may end with the
// file's last, shorter chunk; empty data is one empty chunk.
QByteArray sealChunks(QByteArrayView key, QByteArrayView prefix, qint64 first, qint64 total, QByteArrayView data);

// The inverse of sealChunks for a run of sealed chunks starting with chunk
// first. Throws FileFormatError and returns nothing when any chunk fails.
QByteArray openChunks(QByteArrayView key, QByteArrayView prefix, qint64 first, qint64 total, QByteArrayView data);

// Opens one sealed chunk. Throws FileFormatError when it is shorter than a
// tag or does not authenticate.
QByteArray decryptChunk(QByteArrayView key, QByteArrayView prefix, qint64 index, QByteArrayView sealedChunk,
                        bool last);

// Opens a whole encrypted file held in memory; the chunk count follows from
// its length. Throws FileFormatError and returns nothing on any fault.
QByteArray decryptFile(QByteArrayView key, QByteArrayView data);

} // namespace FileCipher
