/*
 * Checks the streaming forms of the file cipher by comparing them with the plaintext and with the
 * whole-file functions. Most tests seal a generated pattern, then read it back through
 * decryptFile, openStream or openRange. The helpers sealAll and openAll run the streams to their
 * end inside runTask. Sources and fetch functions that log or count their calls let the tests
 * check how much is read and when, not just which bytes come out. The expected sizes follow one
 * layout: a 13-byte header, then chunks of up to 65,536 plaintext bytes with a 16-byte tag each,
 * sealed in windows of sixteen chunks.
 */
#include "crypto/bytes_source.h"
#include "crypto/file_cipher.h"
#include "crypto/file_stream.h"
#include "crypto/sealing_worker.h"
#include "crypto/secure_random.h"
#include "run_task.h"
#include "files_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace FileCipher;
using namespace files_support;

namespace {

// A source that records the ranges read from it.
class RecordingSource final : public SendSource {
public:
    explicit RecordingSource(QByteArray bytes) : _bytes(std::move(bytes)) {}
    qint64 length() const override { return _bytes.size(); }
    QCoro::Task<QByteArray> read(qint64 start, qint64 end) override {
        // Logged before the bytes are returned, so a read shows up in the list even when its range
        // is empty.
        reads.append({start, end});
        co_return _bytes.sliced(start, end - start);
    }
    QList<std::pair<qint64, qint64>> reads;

private:
    QByteArray _bytes;
};

// Drains sealStream into one array. When blockSizes is given it receives the size of each yielded
// block, which shows where the stream cut its output.
QByteArray sealAll(const QByteArray &key, const QByteArray &plaintext, QList<qsizetype> *blockSizes = nullptr) {
    return runTask(collect(FileStream::sealStream(key, std::make_shared<BytesSource>(plaintext)),
                           [&](const QByteArray &block) {
                               if (blockSizes)
                                   blockSizes->append(block.size());
                           }));
}

// plainLength is passed apart from the file so that a test can declare a length the file does not
// have.
QByteArray openAll(const QByteArray &key, qint64 plainLength, const QByteArray &file, qsizetype pieceSize) {
    return runTask(collect(FileStream::openStream(key, plainLength, streamOf(cut(file, pieceSize)))));
}

} // namespace

TEST(FileStreamTest, RoundTripsAtChunkAndWindowEdges) {
    const QByteArray key = secureRandomBytes(32);
    // The lengths sit on and beside the edges: no byte, one chunk less or more a byte, and 16 MiB,
    // which is exactly 256 chunks or 16 windows, then one byte more.
    for (qint64 length : {0, 1, 65'535, 65'536, 65'537, 16 << 20, (16 << 20) + 1}) {
        const QByteArray plaintext = pattern(length);
        QList<qsizetype> blocks;
        const QByteArray file = sealAll(key, plaintext, &blocks);
        ASSERT_EQ(file.size(), sealedLength(length)) << length;
        ASSERT_EQ(blocks.first(), headerSize) << length;
        // One block for the header and one for each window of sixteen chunks, rounded up. 16 MiB
        // gives 1 + (256 + 15) / 16 = 17 blocks, and one byte more makes 257 chunks and 18 blocks.
        EXPECT_EQ(blocks.size(), 1 + (chunkCount(length) + 15) / 16) << length;
        EXPECT_EQ(decryptFile(key, file), plaintext) << length;
        // Pieces of 100,000 bytes do not line up with sealed chunks of 65,552 bytes, so chunks
        // have to be put together across pieces.
        EXPECT_EQ(openAll(key, length, file, 100'000), plaintext) << length;
    }
}

TEST(FileStreamTest, SealsWindowByWindowWithOneInFlight) {
    const QByteArray key = secureRandomBytes(32);
    const qint64 length = 3 * 1'048'576 + 7;
    auto source = std::make_shared<RecordingSource>(pattern(length));
    QList<qsizetype> blocks;
    // The header needs no read, hence the minus one: no read has happened when it arrives, one
    // when the first window arrives, and so on. A stream that read ahead would break this count.
    QByteArray file = runTask(collect(FileStream::sealStream(key, source), [&](const QByteArray &block) {
        blocks.append(block.size());
        // The source is read only as far as the consumer has taken.
        EXPECT_EQ(source->reads.size(), blocks.size() - 1);
    }));
    // A full window is 16 * (65,536 + 16) = 1,048,832 bytes. The last one holds the 7 bytes left
    // over and their tag.
    const QList<qsizetype> expectedBlocks = {13, 1'048'832, 1'048'832, 1'048'832, 7 + 16};
    EXPECT_EQ(blocks, expectedBlocks);
    const QList<std::pair<qint64, qint64>> expectedReads = {
        {0, 1'048'576}, {1'048'576, 2'097'152}, {2'097'152, 3'145'728}, {3'145'728, length}};
    EXPECT_EQ(source->reads, expectedReads);
    EXPECT_EQ(decryptFile(key, file), pattern(length));

    // An empty source gives the header and one empty window's tag.
    auto empty = std::make_shared<RecordingSource>(QByteArray());
    blocks.clear();
    file = runTask(collect(FileStream::sealStream(key, empty), [&](const QByteArray &block) { blocks.append(block.size()); }));
    EXPECT_EQ(blocks, QList<qsizetype>({13, 16}));
    // Even an empty source is read once, with the range 0-0.
    EXPECT_EQ(empty->reads, (QList<std::pair<qint64, qint64>>{{0, 0}}));

    // Dropping a stream before it is read starts nothing.
    auto untouched = std::make_shared<RecordingSource>(pattern(10));
    { ByteStream dropped = FileStream::sealStream(key, untouched); }
    EXPECT_TRUE(untouched->reads.isEmpty());
}

TEST(FileStreamTest, OpenStreamTakesAnyPieceSizes) {
    const QByteArray key = secureRandomBytes(32);
    // Eighteen chunks, the last of 3 bytes, so the file goes past one window of sixteen and ends
    // in a short chunk.
    const QByteArray plaintext = pattern(17 * 65'536 + 3);
    const QByteArray file = sealAll(key, plaintext);
    EXPECT_EQ(openAll(key, plaintext.size(), file, 1), plaintext);
    EXPECT_EQ(openAll(key, plaintext.size(), file, file.size()), plaintext);

    // An empty file is exactly one 16-byte chunk after the header.
    const QByteArray empty = sealAll(key, {});
    EXPECT_EQ(openAll(key, 0, empty, 5), QByteArray());
    // The empty file is 13 + 16 = 29 bytes. One byte less and one byte more both count as
    // incomplete, since neither fits the declared length of 0.
    EXPECT_EQ(errorOf([&] { openAll(key, 0, empty.chopped(1), 5); }), "fichier chiffré incomplet");
    EXPECT_EQ(errorOf([&] { openAll(key, 0, empty + 'x', 5); }), "fichier chiffré incomplet");
    // A plaintext length that does not match the file.
    EXPECT_EQ(errorOf([&] { openAll(key, plaintext.size() + 1, file, 65'536); }), "fichier chiffré incomplet");
}

TEST(FileStreamTest, OpenRangeMatchesThePlaintextForEveryRange) {
    const QByteArray key = secureRandomBytes(32);
    int fetches = 0;
    // The returned function keeps its own copy of the file but refers to the local counter, so it
    // must not outlive this test.
    auto fetchFrom = [&](const QByteArray &file) -> FileStream::EncryptedFetch {
        return [&fetches, file](qint64 offset, qint64 length) -> QCoro::Task<QByteArray> {
            ++fetches;
            co_return file.mid(offset, length);
        };
    };

    // Every range of a small file.
    const QByteArray small = pattern(150);
    const QByteArray smallFile = sealAll(key, small);
    const QByteArray smallPrefix = readPrefix(smallFile);
    // The end is exclusive and may equal the start, so empty ranges are covered too, including
    // 150-150 at the very end.
    for (qint64 start = 0; start <= small.size(); ++start)
        for (qint64 end = start; end <= small.size(); ++end)
            ASSERT_EQ(runTask(FileStream::openRange(key, smallPrefix, small.size(), start, end, fetchFrom(smallFile))),
                      small.sliced(start, end - start))
                << start << "-" << end;

    // Every range between the interesting offsets of a file of three chunks.
    const qint64 length = 2 * 65'536 + 100;
    const QByteArray plaintext = pattern(length);
    const QByteArray file = sealAll(key, plaintext);
    const QByteArray prefix = readPrefix(file);
    // The chunks start at 0, 65,536 and 131,072, and the last holds 100 bytes. Each inner boundary
    // is tried with its two neighbours, as start and as end.
    const QList<qint64> offsets = {0, 1, 65'535, 65'536, 65'537, 131'071, 131'072, 131'073, length - 1, length};
    for (qint64 start : offsets) {
        for (qint64 end : offsets) {
            // Reversed pairs are skipped because openRange throws on them, as the next test
            // checks.
            if (start <= end) {
                EXPECT_EQ(runTask(FileStream::openRange(key, prefix, length, start, end, fetchFrom(file))),
                          plaintext.sliced(start, end - start))
                    << start << "-" << end;
            }
        }
    }
}

TEST(FileStreamTest, OpenRangeFetchesOnlyTheCoveringChunks) {
    const QByteArray key = secureRandomBytes(32);
    const QByteArray plaintext = pattern(100'000);
    const QByteArray file = sealAll(key, plaintext);
    QList<std::pair<qint64, qint64>> fetched;
    const FileStream::EncryptedFetch fetch = [&](qint64 offset, qint64 length) -> QCoro::Task<QByteArray> {
        fetched.append({offset, length});
        co_return file.mid(offset, length);
    };
    const QByteArray prefix = readPrefix(file);

    EXPECT_EQ(runTask(FileStream::openRange(key, prefix, 100'000, 99'999, 100'000, fetch)), plaintext.right(1));
    // The last byte lies in chunk 1, which starts at 13 + 65,552 = 65,565 in the file and takes
    // 100,000 - 65,536 + 16 = 34,480 bytes. The whole chunk is fetched for one byte because its
    // tag covers all of it.
    EXPECT_EQ(fetched, (QList<std::pair<qint64, qint64>>{{65'565, 34'480}}));

    fetched.clear();
    // An empty range is answered without a fetch, in the middle of the file and at its end.
    EXPECT_EQ(runTask(FileStream::openRange(key, prefix, 100'000, 500, 500, fetch)), QByteArray());
    EXPECT_EQ(runTask(FileStream::openRange(key, prefix, 100'000, 100'000, 100'000, fetch)), QByteArray());
    EXPECT_TRUE(fetched.isEmpty());

    const QList<std::tuple<qint64, qint64, const char *>> bad = {
        {5, 3, "plage 5-3 sur 100000"}, {-1, 10, "plage -1-10 sur 100000"}, {0, 100'001, "plage 0-100001 sur 100000"}};
    for (const auto &[start, end, message] : bad) {
        // Only std::out_of_range is caught here. An exception of another type would escape and
        // fail the test.
        try {
            runTask(FileStream::openRange(key, prefix, 100'000, start, end, fetch));
            ADD_FAILURE() << message;
        } catch (const std::out_of_range &error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    EXPECT_TRUE(fetched.isEmpty());
}

TEST(FileStreamTest, ADeclaredLengthBeyondTheFormatFailsBeforeAnyFetch) {
    const QByteArray key = secureRandomBytes(32);
    const QByteArray file = sealAll(key, pattern(100));
    // So close to the qint64 maximum that adding the header and 16 bytes per chunk would overflow.
    // The length has to be refused before any file offset is worked out from it.
    const qint64 declared = std::numeric_limits<qint64>::max() - 100;
    int fetches = 0;
    const FileStream::EncryptedFetch fetch = [&](qint64 offset, qint64 length) -> QCoro::Task<QByteArray> {
        ++fetches;
        co_return file.mid(offset, length);
    };
    // The range 0-100 is valid and its bytes exist, so the error can only come from the declared
    // length.
    EXPECT_EQ(errorOf<FileFormatError>(
                  [&] { runTask(FileStream::openRange(key, readPrefix(file), declared, 0, 100, fetch)); }),
              "fichier chiffré corrompu");
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(errorOf<FileFormatError>([&] { openAll(key, declared, file, 1000); }), "fichier chiffré corrompu");
}

TEST(FileStreamTest, SealingWorkerSealsWindowsAndReportsItsFailures) {
    const QByteArray key = secureRandomBytes(32);
    const QByteArray prefix = secureRandomBytes(7);
    // The file is declared to have two chunks, so chunk 0 is not the last and must be full. That
    // is why the ten-byte window below is refused, and the error reaches the caller through the
    // awaited task.
    SealingWorker worker(key, prefix, 2);
    const QByteArray window = pattern(65'536);
    EXPECT_EQ(runTask(worker.seal(0, window)), sealChunks(key, prefix, 0, 2, window));

    // A window that cannot be sealed (a short chunk that is not the file's last).
    EXPECT_EQ(errorOf([&] { runTask(worker.seal(0, pattern(10))); }),
              "chiffrement : only the last file chunk may be short");
}
