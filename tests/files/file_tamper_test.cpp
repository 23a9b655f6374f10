// Every alteration of an encrypted file must end in an error, never in a
// plaintext that looks complete.
#include "crypto/file_cipher.h"
#include "crypto/file_stream.h"
#include "crypto/secure_random.h"
#include "run_task.h"
#include "files_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace FileCipher;
using namespace files_support;

namespace {

constexpr qint64 chunks = 20;
// The last chunk is five bytes short, 1,310,715 bytes in all, so the file does not end on a chunk
// boundary.
constexpr qint64 plainLength = chunks * chunkSize - 5;

// Members are initialised in the order they are declared, and file is built from key, header and
// plaintext, so it has to stay last. What follows the magic in the header is the prefix the chunks
// are sealed with.
struct Original {
    QByteArray key = secureRandomBytes(32);
    QByteArray plaintext = pattern(plainLength);
    QByteArray header = newFileHeader();
    QByteArray file = header + sealChunks(key, header.sliced(magicSize), 0, chunks, plaintext);
};

// Holds for the last chunk too, since only full chunks come before it: chunk 1 starts at 13 +
// 65,552 = 65,565.
qsizetype chunkAt(qint64 index) { return headerSize + index * sealedChunkSize; }

// For the last chunk mid stops at the end of the file, so the result is five bytes shorter.
QByteArray chunk(const QByteArray &file, qint64 index) { return file.mid(chunkAt(index), sealedChunkSize); }

// Works on its own copy, so the original stays intact for the next case. An XOR with a nonzero
// mask is certain to change the byte.
QByteArray flipBit(QByteArray file, qsizetype at) {
    file[at] = char(file[at] ^ 0x10);
    return file;
}

// The key travels with the file because one case leaves the file alone and changes only the key.
struct Tampered {
    QByteArray file;
    QByteArray key;
};

struct Case {
    const char *name;
    std::function<Tampered(const Original &)> tamper;
    const char *streamError; // the file cipher's own error is always "corrompu"
};

const char *const corrupt = "fichier chiffré corrompu";
const char *const incomplete = "fichier chiffré incomplet";

// The stream's error depends on what it meets first. Dropping or repeating a middle chunk also
// changes the length, but a chunk then sits at the wrong index and fails there as corrupt. When
// the chunks present are all intact and in place, and only the end is missing or has extra bytes,
// the error is incomplete.
const std::vector<Case> &cases() {
    static const std::vector<Case> all = {
        {"chunks reordered",
         [](const Original &o) {
             QByteArray file = o.file;
             // Both replacements copy from the untouched o.file. Taking the second from file would
             // give chunk 2 twice instead of a swap.
             file.replace(chunkAt(1), sealedChunkSize, chunk(o.file, 2));
             file.replace(chunkAt(2), sealedChunkSize, chunk(o.file, 1));
             return Tampered{file, o.key};
         },
         corrupt},
        {"middle chunk dropped",
         [](const Original &o) { return Tampered{QByteArray(o.file).remove(chunkAt(1), sealedChunkSize), o.key}; },
         corrupt},
        {"last chunk dropped", [](const Original &o) { return Tampered{o.file.first(chunkAt(chunks - 1)), o.key}; },
         incomplete},
        {"chunk duplicated",
         [](const Original &o) { return Tampered{QByteArray(o.file).insert(chunkAt(2), chunk(o.file, 1)), o.key}; },
         corrupt},
        {"last byte cut", [](const Original &o) { return Tampered{o.file.chopped(1), o.key}; }, incomplete},
        {"one trailing byte", [](const Original &o) { return Tampered{o.file + '\0', o.key}; }, incomplete},
        {"a whole chunk appended",
         [](const Original &o) { return Tampered{o.file + chunk(o.file, 0), o.key}; }, incomplete},
        {"bit flipped in a ciphertext", [](const Original &o) { return Tampered{flipBit(o.file, chunkAt(5) + 7), o.key}; },
         corrupt},
        {"bit flipped in the last tag", [](const Original &o) { return Tampered{flipBit(o.file, o.file.size() - 1), o.key}; },
         corrupt},
        {"bit flipped in the prefix", [](const Original &o) { return Tampered{flipBit(o.file, 9), o.key}; }, corrupt},
        {"magic altered", [](const Original &o) { return Tampered{flipBit(o.file, 0), o.key}; }, corrupt},
        {"wrong key", [](const Original &o) { return Tampered{o.file, secureRandomBytes(32)}; }, corrupt},
        {"middle chunk marked last",
         [](const Original &o) {
             // Chunk 3 sealed as if the file ended there.
             const QByteArray prefix = o.header.sliced(magicSize);
             QByteArray file = o.file;
             // The key, prefix, index and plaintext are all right and the length is unchanged.
             // Only the chunk count of 4 differs, so nothing but the last-chunk mark can give this
             // file away.
             file.replace(chunkAt(3), sealedChunkSize,
                          sealChunks(o.key, prefix, 3, 4, o.plaintext.sliced(3 * chunkSize, chunkSize)));
             return Tampered{file, o.key};
         },
         corrupt},
        {"header only", [](const Original &o) { return Tampered{o.file.first(headerSize), o.key}; }, incomplete},
        {"nothing", [](const Original &o) { return Tampered{QByteArray(), o.key}; }, incomplete},
    };
    return all;
}

} // namespace

TEST(FileTamperTest, DecryptFileFailsAsCorrupt) {
    const Original original;
    for (const Case &c : cases()) {
        const Tampered t = c.tamper(original);
        // errorOf catches only FileFormatError, so a failure of another type escapes and fails the
        // test.
        EXPECT_EQ(errorOf<FileFormatError>([&] { decryptFile(t.key, t.file); }), corrupt) << c.name;
    }
}

TEST(FileTamperTest, OpenStreamFailsAfterAtMostAPartialPrefix) {
    const Original original;
    for (const Case &c : cases()) {
        const Tampered t = c.tamper(original);
        // With 4,096-byte pieces a sealed chunk is spread over many pieces. With the larger size
        // one piece carries several chunks, shifted by the 13-byte header.
        for (qsizetype pieceSize : {qsizetype(4096), qsizetype(3 * sealedChunkSize)}) {
            QByteArray emitted;
            const auto error = errorOf<FileFormatError>([&] {
                runTask(collect(FileStream::openStream(t.key, plainLength, streamOf(cut(t.file, pieceSize))),
                                [&](const QByteArray &block) { emitted.append(block); }));
            });
            EXPECT_EQ(error, c.streamError) << c.name << ", pieces of " << pieceSize;
            // Strictly less, even where all twenty chunks are intact and only extra bytes follow:
            // the end of the plaintext must be held back until the file is known to stop there.
            EXPECT_LT(emitted.size(), plainLength) << c.name;
            // What came out before the error must be true plaintext from the start. Nothing at all
            // also passes.
            EXPECT_TRUE(original.plaintext.startsWith(emitted)) << c.name;
        }
    }
}

TEST(FileTamperTest, OpenRangeFailsOnlyWhereTheRangeTouchesTheDamage) {
    const Original original;
    // The damage is at plaintext offset 65,536 + 100, inside chunk 1, and leaves the header as it
    // was. The prefix read below therefore also fits the undamaged file used at the end of the
    // test.
    const QByteArray file = flipBit(original.file, chunkAt(1) + 100);
    const QByteArray prefix = readPrefix(file);
    const FileStream::EncryptedFetch fetch = [&](qint64 offset, qint64 length) -> QCoro::Task<QByteArray> {
        co_return file.mid(offset, length);
    };
    // The end is exclusive, so this range stops at the last byte of chunk 0 and never needs the
    // damaged chunk.
    EXPECT_EQ(runTask(FileStream::openRange(original.key, prefix, plainLength, 10, chunkSize, fetch)),
              original.plaintext.sliced(10, chunkSize - 10));
    // One byte further takes in the first byte of chunk 1. That byte is itself unchanged, but the
    // tag covers the whole chunk, so the range fails.
    EXPECT_EQ(errorOf<FileFormatError>([&] { runTask(FileStream::openRange(original.key, prefix, plainLength, 10, chunkSize + 1, fetch)); }),
              corrupt);

    // Returns one byte less than asked, like a transfer cut short. This has to be reported as
    // incomplete and not as corrupt.
    const FileStream::EncryptedFetch shortFetch = [&](qint64 offset, qint64 length) -> QCoro::Task<QByteArray> {
        co_return original.file.mid(offset, length - 1);
    };
    EXPECT_EQ(errorOf<FileFormatError>([&] { runTask(FileStream::openRange(original.key, prefix, plainLength, 0, 10, shortFetch)); }),
              incomplete);
}
