/*
 * Exercises three sources that serve byte ranges [start, end) through an awaited read: one over
 * bytes in memory, one that opens a stream for a range, and one that lays replacement bytes over
 * another source. Each read is driven to its result by runTask. The file-backed cases rewrite a
 * temporary file between or during reads, so that it becomes shorter than the length its source
 * was given. An error is then expected instead of a short result, also while FileStream is sealing
 * the source.
 */
#include "crypto/bytes_source.h"
#include "crypto/file_stream.h"
#include "crypto/patched_source.h"
#include "crypto/secure_random.h"
#include "crypto/slice_source.h"
#include "run_task.h"
#include "files_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace files_support;

namespace {

// Reads [start, end) of a file in pieces of 1000 bytes, stopping early at its end.
ByteStream readFileRange(QString path, qint64 start, qint64 end) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start))
        throw std::runtime_error("cannot open");
    // left counts the bytes still owed, so the last piece is cut to fit: for [1234, 4321) it goes
    // 3087, 2087, 1087, 87, 0.
    for (qint64 left = end - start; left > 0;) {
        QByteArray piece = file.read(std::min<qint64>(left, 1000));
        if (piece.isEmpty())
            co_return;
        left -= piece.size();
        co_yield piece;
    }
}

// ASSERT_TRUE needs a function that returns void, and its failure leaves only this helper, so the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(SendSourceTest, BytesSourceReadsRanges) {
    BytesSource source(pattern(100));
    EXPECT_EQ(source.length(), 100);
    EXPECT_EQ(runTask(source.read(10, 20)), pattern(100).sliced(10, 10));
    EXPECT_EQ(runTask(source.read(100, 100)), QByteArray());
    EXPECT_EQ(runTask(source.read(0, 100)), pattern(100));
}

TEST(SendSourceTest, SliceSourceReadsAFileAndNoticesItChanging) {
    QTemporaryDir dir;
    const QString path = dir.filePath("video.bin");
    writeFile(path, pattern(5000));
    int opened = 0;
    SliceSource source(5000, [&opened, path](qint64 start, qint64 end) {
        ++opened;
        return readFileRange(path, start, end);
    });
    EXPECT_EQ(runTask(source.read(1234, 4321)), pattern(5000).sliced(1234, 4321 - 1234));
    EXPECT_EQ(runTask(source.read(7, 7)), QByteArray());
    // The empty range [7, 7) is answered without calling the opener, so only the first read
    // counts.
    EXPECT_EQ(opened, 1);

    writeFile(path, pattern(3000));
    // The file now ends at 3000, so the stream yields 1000 of the 2000 bytes asked for and stops.
    EXPECT_EQ(errorOf([&] { runTask(source.read(2000, 4000)); }), "fichier modifié pendant l'envoi");

    SliceSource overflowing(10, [](qint64, qint64) {
        // Two pieces of 6 make 12 bytes for a range of 10: too many bytes are refused as well as
        // too few.
        QList<QByteArray> pieces = {QByteArray(6, 'a'), QByteArray(6, 'b')};
        return streamOf(pieces);
    });
    EXPECT_THROW(runTask(overflowing.read(0, 10)), SourceChangedError);

    SliceSource failing(10, [](qint64, qint64) -> ByteStream { return readFileRange("/nonexistent/quorin", 0, 10); });
    // An error from the opener's stream keeps its own text and is not turned into a changed file.
    EXPECT_EQ(errorOf([&] { runTask(failing.read(0, 10)); }), "cannot open");
}

TEST(SendSourceTest, SealingStopsWhenTheFileShrinks) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    writeFile(path, pattern(3 << 20));
    auto source = std::make_shared<SliceSource>(3 << 20, [path](qint64 start, qint64 end) {
        return readFileRange(path, start, end);
    });
    int blocks = 0;
    const auto error = errorOf([&] {
        runTask(collect(FileStream::sealStream(secureRandomBytes(32), source), [&](const QByteArray &) {
            // The file shrinks from 3 MiB to 1 MiB while the second piece is handed over; the
            // count staying at 2 shows that none follows.
            if (++blocks == 2)
                writeFile(path, pattern(1 << 20));
        }));
    });
    EXPECT_EQ(error, "fichier modifié pendant l'envoi");
    EXPECT_EQ(blocks, 2);
}

TEST(SendSourceTest, PatchedSourceAppliesOverlappingPatchesInOrder) {
    const QByteArray original = pattern(100);
    auto wrapped = std::make_shared<BytesSource>(original);
    // A patch without bytes writes zeros. The second covers 15 to 25 and so wins over the last
    // five bytes of the first, and the third uses only the 4 bytes its length allows.
    PatchedSource source(wrapped, {
                                      {10, 10, QByteArray("ABCDEFGHIJ")},
                                      {15, 10, std::nullopt},
                                      {40, 4, QByteArray("wxyzEXTRA")},
                                  });
    EXPECT_EQ(source.length(), 100);

    QByteArray expected = original;
    expected.replace(10, 5, "ABCDE");
    expected.replace(15, 10, QByteArray(10, '\0'));
    expected.replace(40, 4, "wxyz");
    // The ranges cut through patches: {12, 18} starts in the first and ends in the second, {43,
    // 60} starts on the last byte of the third.
    for (const auto &[start, end] : QList<std::pair<qint64, qint64>>{{0, 100}, {12, 18}, {17, 42}, {43, 60}, {3, 3}})
        EXPECT_EQ(runTask(source.read(start, end)), expected.sliced(start, end - start)) << start << "-" << end;

    // A read that touches no patch is the wrapped source's own bytes.
    EXPECT_EQ(runTask(source.read(50, 100)), original.sliced(50));
    EXPECT_EQ(runTask(wrapped->read(0, 100)), original);

    // A patch may carry more bytes than its length, but not fewer.
    EXPECT_THROW(PatchedSource(wrapped, {{0, 4, QByteArray("ab")}}), std::invalid_argument);
}
