/*
 * Checks the file-backed BlobStore from two sides: through its own tasks and by looking at the
 * folder it writes to. The fixture opens a new store in a temporary folder; a test then writes
 * through the store or plants files, links, folders or a pipe beside its data, and compares keys,
 * contents and the directory listing. Failures are provoked by occupying the name a temporary file
 * is about to take, which relies on the store's naming by process id and running number. One test
 * starts a separate writer program and kills it in the middle of its batches.
 */
#include "build_paths.h"
#include "run_task.h"
#include "storage/file_blob_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class BlobStoreTest : public ::testing::Test {
protected:
    // The store's folder does not exist yet, so openBlobStore() has to create it; the test of its
    // permissions relies on that.
    void SetUp() override {
        ASSERT_TRUE(_root.isValid());
        _folder = _root.filePath(QStringLiteral("store"));
        _store = runTask(openBlobStore(_folder));
    }

    // Writes straight into the folder, past the store, so it takes a file name such as conv~12 and
    // not a key such as conv/12.
    void touch(const QString &fileName, const QByteArray &bytes = "x") {
        QFile file(_folder + QLatin1Char('/') + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The System filter also lists dangling links and pipes, so a leftover link cannot go
    // unnoticed. Entries come sorted by name, and the expected lists are written in that order.
    QStringList files() const { return QDir(_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System); }

    // Members are destroyed in reverse order, so the store goes before the temporary folder it
    // works in is removed.
    QTemporaryDir _root;
    QString _folder;
    std::unique_ptr<BlobStore> _store;
};

TEST_F(BlobStoreTest, FolderIsPrivate) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(_folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(BlobStoreTest, MissingKeyReadsAsNoneAndZero) {
    EXPECT_FALSE(runTask(_store->read(QStringLiteral("conv/1"))).has_value());
    EXPECT_EQ(runTask(_store->length(QStringLiteral("conv/1"))), 0);
    // Removing a key that does not exist must end quietly; an exception would come out of
    // runTask() and fail the test.
    runTask(_store->remove(QStringLiteral("conv/1")));
}

TEST_F(BlobStoreTest, SlashesMapToTildesInFileNames) {
    runTask(_store->write(QStringLiteral("med/a5/0"), "part"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("med~a5~0")});
    EXPECT_EQ(runTask(_store->keys()), QStringList{QStringLiteral("med/a5/0")});
    EXPECT_EQ(runTask(_store->read(QStringLiteral("med/a5/0"))), QByteArray("part"));
    EXPECT_EQ(runTask(_store->length(QStringLiteral("med/a5/0"))), 4);
}

TEST_F(BlobStoreTest, WriteReplacesWholeAndLeavesNoTemporaryFile) {
    // The long content comes first so that a write over the old file without cutting it would
    // leave a tail of the letter a.
    runTask(_store->write(QStringLiteral("meta"), QByteArray(5000, 'a')));
    runTask(_store->write(QStringLiteral("meta"), "b"));
    EXPECT_EQ(runTask(_store->read(QStringLiteral("meta"))), QByteArray("b"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("meta")});
}

TEST_F(BlobStoreTest, FailedWriteKeepsPreviousContent) {
    runTask(_store->write(QStringLiteral("meta"), "old"));
    // A symbolic link where the temporary file goes: the write must refuse to follow it.
    const QString elsewhere = _root.filePath(QStringLiteral("elsewhere"));
    // Temporary files are numbered from 0: writing "old" took 0, so the next write takes 1.
    // Another write added before this line would shift the number, and the link would no longer
    // stand in the way.
    ASSERT_TRUE(QFile::link(elsewhere, _folder + QStringLiteral("/meta.%1-1.tmp").arg(::getpid())));
    EXPECT_THROW(runTask(_store->write(QStringLiteral("meta"), "new")), std::system_error);
    EXPECT_EQ(runTask(_store->read(QStringLiteral("meta"))), QByteArray("old"));
    // The link points to a file that does not exist; opening through the link would have created
    // it.
    EXPECT_FALSE(QFile::exists(elsewhere));
}

TEST_F(BlobStoreTest, WriteAllReplacesEveryKeyWholeAndLeavesNoTemporaryFile) {
    // One key exists beforehand and two do not, so the batch both replaces and creates.
    runTask(_store->write(QStringLiteral("conv/1"), "old"));
    const QList<std::pair<QString, QByteArray>> entries{{QStringLiteral("conv/1"), "one"},
                                                         {QStringLiteral("conv/2"), "two"},
                                                         {QStringLiteral("meta"), QByteArray(70000, 'm')}};
    runTask(_store->writeAll(entries));
    for (const auto &[key, bytes] : entries)
        EXPECT_EQ(runTask(_store->read(key)), bytes) << key.toStdString();
    EXPECT_EQ(files(), (QStringList{QStringLiteral("conv~1"), QStringLiteral("conv~2"), QStringLiteral("meta")}));
}

// A batch of far more files than wait open for their flush at once, as a
// full save of thousands of conversations writes.
TEST_F(BlobStoreTest, WriteAllOfManyKeysLandsEveryOne) {
    QList<std::pair<QString, QByteArray>> entries;
    // Key n holds the digits of n repeated n + 1 times, for example 12 written 13 times, 26 bytes.
    // Contents swapped or cut between keys would therefore show.
    for (int n = 0; n < 300; ++n)
        entries.append({QStringLiteral("conv/%1").arg(n), QByteArray::number(n).repeated(n + 1)});
    runTask(_store->writeAll(entries));
    for (const auto &[key, bytes] : std::as_const(entries))
        ASSERT_EQ(runTask(_store->read(key)), bytes) << key.toStdString();
    EXPECT_EQ(files().size(), entries.size());
}

// Contents made as the batch goes: each key gets its own, none deletes a key,
// and the sizes come back in the order given.
TEST_F(BlobStoreTest, WriteAllMakesEachContentAndDeletesThoseWithout) {
    runTask(_store->write(QStringLiteral("conv/1"), "old one"));
    runTask(_store->write(QStringLiteral("conv/2"), "old two"));
    QList<std::pair<QString, BlobStore::Content>> entries;
    // An empty optional asks for the key to be deleted; conv/1 exists beforehand, so there is
    // something to delete.
    entries.append({QStringLiteral("conv/1"), [] { return std::optional<QByteArray>(); }});
    for (int key = 2; key <= 40; ++key)
        entries.append({QStringLiteral("conv/%1").arg(key), [key] { return std::optional(QByteArray(key * 100, 'n')); }});
    const QList<std::optional<qint64>> sizes = runTask(_store->writeAll(std::move(entries)));
    ASSERT_EQ(sizes.size(), 40);
    EXPECT_EQ(sizes[0], std::nullopt);
    EXPECT_FALSE(runTask(_store->read(QStringLiteral("conv/1"))));
    for (int key = 2; key <= 40; ++key) {
        // Entry 0 is conv/1, so key k sits at index k - 1: key 2 is sizes[1] with 200 bytes. The
        // deleted key holds its place with an empty size.
        EXPECT_EQ(sizes[key - 1], key * 100);
        EXPECT_EQ(runTask(_store->read(QStringLiteral("conv/%1").arg(key))), QByteArray(key * 100, 'n'));
    }
    EXPECT_EQ(files().size(), 39) << "no temporary file stays";
}

// A content that cannot be made fails the batch: no key changes, none is deleted.
TEST_F(BlobStoreTest, AContentThatCannotBeMadeFailsTheWholeBatch) {
    runTask(_store->write(QStringLiteral("conv/1"), "old one"));
    runTask(_store->write(QStringLiteral("conv/2"), "old two"));
    QList<std::pair<QString, BlobStore::Content>> entries;
    entries.append({QStringLiteral("conv/1"), [] { return std::optional<QByteArray>("new one"); }});
    entries.append({QStringLiteral("conv/2"), [] { return std::optional<QByteArray>(); }});
    // The failing content stands last, behind one that replaces and one that deletes. The old
    // values survive only if the store applies nothing before every content has been made.
    entries.append({QStringLiteral("conv/3"), []() -> std::optional<QByteArray> { throw std::runtime_error("no text"); }});
    EXPECT_THROW(runTask(_store->writeAll(std::move(entries))), std::runtime_error);
    EXPECT_EQ(runTask(_store->read(QStringLiteral("conv/1"))), QByteArray("old one"));
    EXPECT_EQ(runTask(_store->read(QStringLiteral("conv/2"))), QByteArray("old two"));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("conv~1"), QStringLiteral("conv~2")}));
}

// A batch that cannot write one of its files replaces none of the others.
TEST_F(BlobStoreTest, AFailedWriteAllKeepsEveryPreviousContent) {
    runTask(_store->write(QStringLiteral("conv/1"), "old one"));
    runTask(_store->write(QStringLiteral("conv/2"), "old two"));
    // Where the batch's second temporary file goes, a link it must refuse to follow.
    const QString elsewhere = _root.filePath(QStringLiteral("elsewhere"));
    // The two writes above took numbers 0 and 1, so the batch uses 2 for conv/1 and 3 for conv/2.
    // The first temporary file is thus already possible when the second fails.
    ASSERT_TRUE(QFile::link(elsewhere, _folder + QStringLiteral("/conv~2.%1-3.tmp").arg(::getpid())));
    const QList<std::pair<QString, QByteArray>> entries{{QStringLiteral("conv/1"), "new one"},
                                                         {QStringLiteral("conv/2"), "new two"}};
    EXPECT_THROW(runTask(_store->writeAll(entries)), std::system_error);
    EXPECT_EQ(runTask(_store->read(QStringLiteral("conv/1"))), QByteArray("old one"));
    EXPECT_EQ(runTask(_store->read(QStringLiteral("conv/2"))), QByteArray("old two"));
    // The planted link is gone as well: the failed batch clears the temporary names it was to use,
    // without touching what the link points to.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("conv~1"), QStringLiteral("conv~2")}));
    EXPECT_FALSE(QFile::exists(elsewhere));
}

// A key whose file cannot be replaced (a folder stands in its place) fails the
// batch; the other keys are replaced whole and no temporary file stays.
TEST_F(BlobStoreTest, AKeyThatCannotBeReplacedFailsTheBatchAlone) {
    runTask(_store->write(QStringLiteral("conv/1"), "old one"));
    // The folder has something in it, so it cannot simply give way to a file. This failure comes
    // when finished files take their final names, not when temporary files are created as in the
    // test before.
    ASSERT_TRUE(QDir(_folder).mkpath(QStringLiteral("conv~2/inside")));
    const QList<std::pair<QString, QByteArray>> entries{{QStringLiteral("conv/1"), "new one"},
                                                         {QStringLiteral("conv/2"), "new two"},
                                                         {QStringLiteral("conv/3"), "new three"}};
    EXPECT_THROW(runTask(_store->writeAll(entries)), std::system_error);
    EXPECT_EQ(runTask(_store->read(QStringLiteral("conv/1"))), QByteArray("new one"));
    // The key after the failing one is replaced too, so the batch carries on past the failure and
    // reports it at the end.
    EXPECT_EQ(runTask(_store->read(QStringLiteral("conv/3"))), QByteArray("new three"));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("conv~1"), QStringLiteral("conv~2"), QStringLiteral("conv~3")}));
}

// A writer killed at any moment of a batch leaves every key whole: each holds
// all of one round's content, the old round's or the new one's.
TEST_F(BlobStoreTest, AWriterKilledDuringWriteAllLeavesEveryKeyWhole) {
    constexpr int keys = 40;
    constexpr int size = 100000;
    // The store is released first, because the writer process opens the same folder.
    _store.reset();
    for (int attempt = 0; attempt < 6; ++attempt) {
        QProcess writer;
        writer.start(inBuildFolder(QStringLiteral(BATCH_WRITER_PROGRAM)), {_folder, QString::number(keys), QString::number(size)});
        // The writer prints a round's number once that round is on disk, so after the first output
        // every key exists and a missing one is a real loss.
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << "the first round never ended";
        // Killed a little later into a round each time.
        QThread::msleep(static_cast<unsigned long>(attempt) * 7);
        // On Unix this sends SIGKILL, so the writer has no chance to finish or tidy up.
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));

        // Reopening is what removes the dead writer's temporary files, which the file count below
        // depends on.
        _store = runTask(openBlobStore(_folder));
        for (int key = 0; key < keys; ++key) {
            const std::optional<QByteArray> bytes = runTask(_store->read(QStringLiteral("conv/%1").arg(key)));
            ASSERT_TRUE(bytes.has_value()) << key;
            ASSERT_EQ(bytes->size(), size) << key;
            // A round fills every key with a single letter, so all bytes must equal the first one.
            // The size check before it also makes sure that there is a first byte.
            EXPECT_EQ(bytes->count(bytes->front()), size) << "key " << key << " holds parts of two rounds";
        }
        EXPECT_EQ(files().size(), keys) << "the killed writer's temporary files are gone";
        // Released before the next attempt starts another writer on this folder.
        _store.reset();
    }
}

// Operations of one key issued together, without waiting in between, run in
// the order they were asked.
TEST_F(BlobStoreTest, OperationsOfOneKeyKeepTheirOrder) {
    auto first = _store->write(QStringLiteral("conv/1"), "first");
    auto second = _store->write(QStringLiteral("conv/1"), "second");
    // The read and the length stand between the second write and the removal, so they must see
    // "second", 6 bytes, and neither the first text nor an empty key.
    auto afterWrites = _store->read(QStringLiteral("conv/1"));
    auto length = _store->length(QStringLiteral("conv/1"));
    auto removal = _store->remove(QStringLiteral("conv/1"));
    auto afterRemoval = _store->read(QStringLiteral("conv/1"));
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(runTask(std::move(afterWrites)), QByteArray("second"));
    EXPECT_EQ(runTask(std::move(length)), 6);
    runTask(std::move(removal));
    EXPECT_FALSE(runTask(std::move(afterRemoval)).has_value());
}

// A read that waits for the disk (here: a pipe nobody writes to yet) leaves
// the event loop running; the pipe is fed only once the loop has shown that.
TEST_F(BlobStoreTest, FileWorkLeavesTheEventLoopRunning) {
    const QByteArray pipe = QFile::encodeName(_folder + QStringLiteral("/meta"));
    // Opening a pipe for reading waits until someone opens it for writing, so the read of the key
    // meta hangs for as long as the feeder holds back.
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // Atomic because the timer slot counts on the main thread while the feeder reads the value on
    // its own.
    std::atomic<int> ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    std::thread feeder([&ticks, pipe] {
        // Waits for the loop to tick a few times; gives up after 2 s so that a
        // blocked loop fails the test instead of hanging it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (ticks < 3 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int fd = ::open(pipe.constData(), O_WRONLY | O_CLOEXEC);
        [[maybe_unused]] const ssize_t written = ::write(fd, "fed", 3);
        ::close(fd);
    });
    // The timer cannot fire before the loop runs, so the ticks counted from here fall within the
    // read.
    const int ticksBefore = ticks;
    const std::optional<QByteArray> bytes = runTask(_store->read(QStringLiteral("meta")));
    // The thread has to be joined before it goes out of scope, or the program would be terminated.
    feeder.join();
    EXPECT_EQ(bytes, QByteArray("fed"));
    EXPECT_GE(ticks - ticksBefore, 3) << "the event loop stood still while the file was read";
}

TEST_F(BlobStoreTest, KeysSkipTemporaryFilesFoldersAndLinks) {
    runTask(_store->write(QStringLiteral("conv/12"), "x"));
    touch(QStringLiteral("conv~12.4.tmp"));
    ASSERT_TRUE(QDir(_folder).mkdir(QStringLiteral("sub")));
    // The link points to a regular file, so a listing that followed it would report a second key
    // named link.
    ASSERT_TRUE(QFile::link(_folder + QStringLiteral("/conv~12"), _folder + QStringLiteral("/link")));
    EXPECT_EQ(runTask(_store->keys()), QStringList{QStringLiteral("conv/12")});
    const QList<std::pair<QString, qint64>> lengths{{QStringLiteral("conv/12"), 1}};
    EXPECT_EQ(runTask(_store->keysAndLengths()), lengths);
}

TEST_F(BlobStoreTest, OpeningRemovesTheTemporaryFilesOfKilledWritesOnly) {
    runTask(_store->write(QStringLiteral("conv/12"), "kept"));
    touch(QStringLiteral("conv~12.4.tmp"), QByteArray(1000, 'p'));
    touch(QStringLiteral("meta.17.tmp"));
    // The id in the name decides: a file whose process no longer runs is removed, and so are the
    // two names without a process part.
    touch(QStringLiteral("meta.999999999-3.tmp"));  // of a process that is gone
    const QString inFlight = QStringLiteral("conv~12.%1-8.tmp").arg(::getpid());
    touch(inFlight);  // a write of this process, on its way
    const QString outside = _root.filePath(QStringLiteral("outside.tmp"));
    // The target is created so that the link is not a dangling one, and the test can see that it
    // survives.
    QFile(outside).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, _folder + QStringLiteral("/link.tmp")));
    // The clean-up happens on opening, so the store is closed and opened again over the planted
    // files.
    _store.reset();

    _store = runTask(openBlobStore(_folder));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("conv~12"), inFlight, QStringLiteral("link.tmp")}));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(runTask(_store->read(QStringLiteral("conv/12"))), std::optional<QByteArray>("kept"));
}

TEST_F(BlobStoreTest, ClearRemovesEverythingButNeverFollowsLinks) {
    QTemporaryDir outside;
    QFile precious(outside.filePath(QStringLiteral("precious")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();

    runTask(_store->write(QStringLiteral("conv/12"), "x"));
    touch(QStringLiteral("conv~12.4.tmp"));
    ASSERT_TRUE(QDir(_folder).mkpath(QStringLiteral("sub/deeper")));
    // One link sits inside a nested folder and another at the top level, so neither the recursive
    // removal nor the plain one may step through to the outside folder.
    ASSERT_TRUE(QFile::link(outside.path(), _folder + QStringLiteral("/sub/outside")));
    ASSERT_TRUE(QFile::link(outside.path(), _folder + QStringLiteral("/outside")));

    runTask(_store->clear());
    // The links themselves are removed along with everything else; what they point to stays.
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(QFile::exists(precious.fileName()));
}

TEST_F(BlobStoreTest, ClearSparesTheKeysKept) {
    runTask(_store->write(QStringLiteral("_key"), "kept"));
    runTask(_store->write(QStringLiteral("med/a1/0"), "kept too"));
    runTask(_store->write(QStringLiteral("meta"), "gone"));
    // The list holds keys, not file names: med/a1/0 has to spare the file med~a1~0.
    const QStringList kept{QStringLiteral("_key"), QStringLiteral("med/a1/0")};
    runTask(_store->clear(kept));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("_key"), QStringLiteral("med~a1~0")}));
}

} // namespace
