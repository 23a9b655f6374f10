/*
 * Checks the encrypted file format down to its bytes: a 13-byte header, then chunks of up to
 * 65,536 plain bytes, each sealed with AES-GCM and followed by a 16-byte tag. Small helpers build
 * a file through sealChunks and rebuild each nonce by hand, so the layout is compared with an
 * independent calculation. The tests then cover sealing a window from the middle of a file,
 * damaged headers, and lengths at and beyond the format's limit.
 */
#include "crypto/file_cipher.h"
#include "crypto/secure_random.h"
#include "files_support.h"

#include <QtEndian>

#include <limits>

#include <gtest/gtest.h>

using namespace FileCipher;
using files_support::pattern;

namespace {

// Twelve bytes: the 7-byte prefix, the chunk index as four big-endian bytes, and a flag for the
// last chunk. Index 1 as the last chunk ends in 00 00 00 01 01.
QByteArray nonceOf(const QByteArray &prefix, quint32 index, bool last) {
    QByteArray nonce = prefix;
    nonce.resize(AesGcm::nonceSize);
    qToBigEndian(index, nonce.data() + prefixSize);
    nonce[11] = last ? 1 : 0;
    return nonce;
}

QByteArray sealWhole(const QByteArray &key, const QByteArray &plaintext) {
    // The header is the magic followed by the random prefix. What is left after the magic is
    // passed on, so that header and nonces share one prefix.
    const QByteArray header = newFileHeader();
    return header + sealChunks(key, header.sliced(magicSize), 0, chunkCount(plaintext.size()), plaintext);
}

QByteArray sealedChunk(const QByteArray &file, qint64 index) {
    // mid() stops at the end of the file, so a short last chunk comes back at its real length.
    return file.mid(headerSize + index * sealedChunkSize, sealedChunkSize);
}

} // namespace

TEST(FileCipherTest, LaysOutHeaderChunksAndNonces) {
    const QByteArray key = secureRandomBytes(32);

    const QByteArray empty = sealWhole(key, {});
    // An empty file still has one chunk, holding nothing but its tag: 13 + 0 + 16 = 29.
    ASSERT_EQ(empty.size(), 29);
    EXPECT_EQ(empty.first(6), "KVORF1");
    const QByteArray prefix = readPrefix(empty);
    EXPECT_EQ(prefix, empty.sliced(6, 7));
    EXPECT_EQ(AesGcm::open(key, nonceOf(prefix, 0, true), empty.sliced(13)), QByteArray());
    // The last-chunk flag is part of the nonce, so the same bytes do not open when it is cleared.
    EXPECT_EQ(AesGcm::open(key, nonceOf(prefix, 0, false), empty.sliced(13)), std::nullopt);

    EXPECT_EQ(sealWhole(key, pattern(65'536)).size(), 65'565);
    const QByteArray twoChunks = sealWhole(key, pattern(65'537));
    // One byte over a full chunk costs a second tag: 13 + 65,552 + 17 = 65,582.
    ASSERT_EQ(twoChunks.size(), 65'582);
    EXPECT_EQ(sealedChunk(twoChunks, 1).size(), 17);
    EXPECT_EQ(AesGcm::open(key, nonceOf(readPrefix(twoChunks), 1, true), sealedChunk(twoChunks, 1)),
              pattern(65'537).right(1));

    // Lengths on both sides of each boundary, where rounding up to whole chunks could go wrong by
    // one.
    for (qint64 length : {0, 1, 65'535, 65'536, 65'537, 3 * 65'536 + 5})
        EXPECT_EQ(sealedLength(length), sealWhole(key, pattern(length)).size()) << length;
}

TEST(FileCipherTest, MarksOnlyTheFilesLastChunkInAWindow) {
    const QByteArray key = secureRandomBytes(32);
    const QByteArray prefix = secureRandomBytes(7);
    const QByteArray window = pattern(1'048'576);

    // The window is exactly 16 chunks, so it covers 16 to 31 of 40 and none of them may carry the
    // last-chunk flag, not even the one that ends the window.
    const QByteArray middle = sealChunks(key, prefix, 16, 40, window);
    ASSERT_EQ(middle.size(), 16 * sealedChunkSize);
    for (qint64 k = 0; k < 16; ++k) {
        const QByteArray chunk = middle.sliced(k * sealedChunkSize, sealedChunkSize);
        EXPECT_EQ(decryptChunk(key, prefix, 16 + k, chunk, false), window.sliced(k * chunkSize, chunkSize));
        EXPECT_THROW(decryptChunk(key, prefix, 16 + k, chunk, true), FileFormatError);
    }

    const QByteArray tail = pattern(3 * 65'536 + 10);
    // Chunks 36 to 39 of 40, the final one with 10 bytes. Only 39 is sealed as last, so 38 must
    // fail when opened that way.
    const QByteArray end = sealChunks(key, prefix, 36, 40, tail);
    EXPECT_EQ(openChunks(key, prefix, 36, 40, end), tail);
    EXPECT_THROW(decryptChunk(key, prefix, 38, end.sliced(2 * sealedChunkSize, sealedChunkSize), true),
                 FileFormatError);
    EXPECT_EQ(decryptChunk(key, prefix, 39, end.sliced(3 * sealedChunkSize), true), tail.sliced(3 * chunkSize));
}

TEST(FileCipherTest, RefusesShortOrForeignHeaders) {
    const QByteArray key = secureRandomBytes(32);
    const QByteArray file = sealWhole(key, "hello");
    // One byte short of a header, a full-length file with another magic, and nothing at all.
    for (const QByteArray &bad : {file.first(12), QByteArray("KVORF2") + file.sliced(6), QByteArray()}) {
        try {
            readPrefix(bad);
            // Reached only when readPrefix did not throw. It records the failure and lets the
            // remaining inputs run.
            ADD_FAILURE() << "accepted " << bad.toHex().constData();
        } catch (const FileFormatError &error) {
            EXPECT_STREQ(error.what(), "fichier chiffré corrompu");
        }
        EXPECT_THROW(decryptFile(key, bad), FileFormatError);
    }
    // A header with a body shorter than one tag.
    EXPECT_THROW(decryptFile(key, file.first(28)), FileFormatError);
}

TEST(FileCipherTest, RefusesLengthsThatNoFileCanHold) {
    // The largest file: 2^32 chunks, the last one full.
    EXPECT_EQ(chunkCount(maxPlainLength), qint64(1) << 32);
    // The 32-bit index allows 2^32 chunks of 2^16 bytes, which is 2^48 plain bytes, plus one tag
    // for each chunk and the header.
    EXPECT_EQ(sealedLength(maxPlainLength), 13 + (qint64(1) << 48) + 16 * (qint64(1) << 32));

    // A declared length may be any integer; those beyond the format are
    // refused before any sum that could overflow.
    constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
    // Two values sit right at the overflow: int64Max - 65,534 passes the limit once 65,535 is
    // added to round up, and int64Max - 12 once the 13 header bytes are added.
    for (qint64 length : {maxPlainLength + 1, qint64(1) << 62, int64Max - 65'534, int64Max - 12, int64Max,
                          qint64(-1), std::numeric_limits<qint64>::min()}) {
        EXPECT_EQ(files_support::errorOf<FileFormatError>([&] { chunkCount(length); }), "fichier chiffré corrompu")
            << length;
        EXPECT_EQ(files_support::errorOf<FileFormatError>([&] { sealedLength(length); }), "fichier chiffré corrompu")
            << length;
    }
}
