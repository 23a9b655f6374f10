/*
 * Runs LocalDb over real files to pin what reaches the disk, what reads back and what gets
 * deleted. Many cases write entries, then change the files or the stored key through the fixture
 * and read again. Content whose seal does not open reads as none and its file goes, while content
 * that opens but cannot be decoded raises and stays. Other cases cover opening without a usable
 * key, wiping, and writes still in flight. The last one holds the shared thread pool busy to tell
 * work done on the event loop from work sent to a worker.
 */
#include "local_db_fixture.h"

#include "storage/entry_seal.h"

#include <QCoroTask>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

const QString keyName = QStringLiteral("local_db_key");

using LocalDbTest = LocalDbFixture;

TEST_F(LocalDbTest, JsonEntryRoundTripsSealedUnderItsOwnFileName) {
    auto db = open();
    ASSERT_TRUE(db);
    const Json value = {{"id", 7}, {"text", "Grüße"}};
    runTask(db->writeJson(QStringLiteral("conv/7"), value));

    EXPECT_EQ(runTask(db->readJson(QStringLiteral("conv/7"))), value);
    const QByteArray sealed = fileBytes(QStringLiteral("conv/7"));
    // A seal adds 28 bytes to the JSON text, and the file holds nothing besides.
    EXPECT_EQ(sealed.size(), dumpJson(value).size() + 28);
    // Looks for the two plain letters before the ü, which are the same bytes however the JSON text
    // writes the rest.
    EXPECT_FALSE(sealed.contains("Gr")) << "the entry is stored in the clear";
    EXPECT_EQ(db->storedBytes(QStringLiteral("conv/7")), sealed.size());
    EXPECT_EQ(storeKey().size(), 32);
    // Base64 turns each 3 bytes into 4 characters, padding the last group: 32 bytes make 11
    // groups, so 44 characters.
    EXPECT_EQ(_secrets.value(keyName).size(), 44);
}

TEST_F(LocalDbTest, NewStoreOverTheSameFolderReadsWhatTheOldOneWrote) {
    const Json large = Json(std::string(200000, 'x')); // sealed and opened on the worker
    {
        // The block ends the first store before the second opens, so the values below can only
        // come from the files.
        auto db = open();
        runTask(db->writeJson(QStringLiteral("meta"), Json{{"me", 1}}));
        runTask(db->writeJson(QStringLiteral("e2ee"), large));
    }
    auto reopened = open();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(runTask(reopened->readJson(QStringLiteral("meta"))), (Json{{"me", 1}}));
    EXPECT_EQ(runTask(reopened->readJson(QStringLiteral("e2ee"))), large);
    // The size is known although this store never wrote the entry.
    EXPECT_EQ(reopened->storedBytes(QStringLiteral("e2ee")), dumpJson(large).size() + 28);
}

TEST_F(LocalDbTest, EntryMovedOverAnotherDoesNotOpenAndIsDeleted) {
    auto db = open();
    runTask(db->writeJson(QStringLiteral("conv/7"), Json::array({1})));
    runTask(db->writeJson(QStringLiteral("conv/8"), Json::array({2})));
    // These bytes are intact and sealed under the right key. They are refused only because a seal
    // is bound to the name of its entry.
    setFileBytes(QStringLiteral("conv/8"), fileBytes(QStringLiteral("conv/7")));

    EXPECT_FALSE(runTask(db->readJson(QStringLiteral("conv/8"))).has_value());
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("conv/8"))));
    EXPECT_EQ(db->storedBytes(QStringLiteral("conv/8")), 0);
    EXPECT_EQ(runTask(db->readJson(QStringLiteral("conv/7"))), Json::array({1}));
}

TEST_F(LocalDbTest, CorruptedEntryIsDeletedAndTheOthersStillRead) {
    auto db = open();
    runTask(db->writeJson(QStringLiteral("meta"), Json{{"a", 1}}));
    runTask(db->writeJson(QStringLiteral("gallery"), Json::array({5})));
    // Large enough to be opened on a worker, while meta is opened on the event loop, so the damage
    // is met on both paths.
    runTask(db->writeJson(QStringLiteral("e2ee"), Json(std::string(100000, 'k'))));
    for (const QString &name : {QStringLiteral("meta"), QStringLiteral("e2ee")}) {
        QByteArray bytes = fileBytes(name);
        // One changed bit is enough to keep an entry from opening.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        setFileBytes(name, bytes);
    }

    EXPECT_FALSE(runTask(db->readJson(QStringLiteral("meta"))).has_value());
    EXPECT_FALSE(runTask(db->readJson(QStringLiteral("e2ee"))).has_value());
    EXPECT_EQ(files(), QStringList{QStringLiteral("gallery")});
    EXPECT_EQ(runTask(db->readJson(QStringLiteral("gallery"))), Json::array({5}));
}

// Several entries read at once come back in the order asked, each as a read
// of its own gives it: a missing one as none, one that can never open (moved
// over another, changed, cut short) as none and deleted.
// Entries made as the batch goes: each is sealed under its own name, one
// without content goes, and of a name given twice the last content stays.
TEST_F(LocalDbTest, EntriesMadeAsTheyAreWrittenLandLikeEntriesGiven) {
    auto db = open();
    // Gives conv/1 a file, so that its entry without content below has something to remove.
    runTask(db->writeSealed(QStringLiteral("conv/1"), "old"));
    QList<std::pair<QString, LocalDb::EntryContent>> entries;
    entries.append({QStringLiteral("conv/2"), [] { return std::optional<QByteArray>("first"); }});
    entries.append({QStringLiteral("conv/1"), [] { return std::optional<QByteArray>(); }});
    entries.append({QStringLiteral("conv/3"), [] { return std::optional(QByteArray(100000, 't')); }});
    entries.append({QStringLiteral("conv/2"), [] { return std::optional<QByteArray>("last"); }});
    runTask(db->writeSealedAll(std::move(entries)));
    EXPECT_EQ(runTask(db->readSealed(QStringLiteral("conv/2"))), QByteArray("last"));
    EXPECT_EQ(runTask(db->readSealed(QStringLiteral("conv/3"))), QByteArray(100000, 't'));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("conv~2"), QStringLiteral("conv~3")}));
    EXPECT_EQ(db->storedBytes(QStringLiteral("conv/1")), 0);
    EXPECT_EQ(db->storedBytes(QStringLiteral("conv/3")), 100000 + LocalDb::sealOverhead);
}

TEST_F(LocalDbTest, EntriesReadTogetherReadAsEachAlone) {
    auto db = open();
    const QStringList names{QStringLiteral("conv/1"), QStringLiteral("conv/2"), QStringLiteral("conv/3"),
                            QStringLiteral("conv/4"), QStringLiteral("conv/5"), QStringLiteral("conv/6")};
    // The sixth name is left unwritten to stand for a missing entry, and the fifth is large enough
    // to need a worker even when read alone.
    for (int i = 0; i < 5; ++i)
        runTask(db->writeSealed(names[i], QByteArray(i == 4 ? 100000 : 10, char('a' + i))));
    // Three kinds of damage: the second entry gets the bytes of the first, the third has one bit
    // changed, and the fourth is cut to 27 bytes, one fewer than a seal alone takes.
    setFileBytes(names[1], fileBytes(names[0]));
    QByteArray changed = fileBytes(names[2]);
    changed[5] = char(changed[5] ^ 0x01);
    setFileBytes(names[2], changed);
    setFileBytes(names[3], fileBytes(names[3]).left(27));

    // Filled with a value no entry holds, so a place that was never reported cannot pass for one
    // read as none.
    std::vector<std::optional<QByteArray>> read(std::size_t(names.size()), QByteArray("never used"));
    std::atomic<int> onLoop = 0;
    QThread *const loop = QThread::currentThread();
    // The callback runs off the event loop, so calls may overlap. No lock is needed because each
    // call writes only its own place in a vector that is never resized, and the counter is atomic.
    runTask(db->readSealedEach(names, [&](qsizetype place, std::optional<QByteArray> plaintext) {
        onLoop += QThread::currentThread() == loop;
        read[std::size_t(place)] = std::move(plaintext);
    }));
    const std::vector<std::optional<QByteArray>> expected{QByteArray(10, 'a'), std::nullopt,          std::nullopt,
                                                          std::nullopt,        QByteArray(100000, 'e'), std::nullopt};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(onLoop, 0);
    // The three damaged files are gone, and the missing name has not created one.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("conv~1"), QStringLiteral("conv~5")}));
    EXPECT_EQ(db->storedBytes(names[1]), 0);
}

// A use that raises fails the batch read once every entry was used.
TEST_F(LocalDbTest, EntryUseThatRaisesFailsTheRead) {
    auto db = open();
    const QStringList names{QStringLiteral("conv/1"), QStringLiteral("conv/2"), QStringLiteral("conv/3")};
    for (const QString &name : names)
        runTask(db->writeSealed(name, name.toUtf8()));
    std::atomic<int> used = 0;
    EXPECT_THROW(runTask(db->readSealedEach(names,
                                            [&](qsizetype place, const std::optional<QByteArray> &) {
                                                ++used;
                                                if (place == 1)
                                                    throw std::runtime_error("unreadable");
                                            })),
                 std::runtime_error);
    // The exception at the second place did not keep the third from being used.
    EXPECT_EQ(used, 3);
    // An error raised by the caller does not count as damage, so no file is deleted.
    EXPECT_EQ(files().size(), 3);
}

// A file cut shorter than its seal can never open: it is reported and
// dropped, whether it is met by a read or at open, and the rest stays usable.
TEST_F(LocalDbTest, EntryShorterThanItsSealIsDropped) {
    // From an empty file up to 27 bytes, one short of the smallest sealed file.
    for (const qsizetype length : {0, 5, 27}) {
        SCOPED_TRACE(length);
        auto db = open();
        runTask(db->writeJson(QStringLiteral("meta"), Json{{"a", 1}}));
        runTask(db->writeJson(QStringLiteral("conv/5"), Json::array({1})));
        runTask(db->writeJson(QStringLiteral("gallery"), Json::array({5})));
        // meta is met by the read below, conv/5 only by the next open, so each way of dropping a
        // file has an entry of its own.
        setFileBytes(QStringLiteral("meta"), fileBytes(QStringLiteral("meta")).left(length));
        setFileBytes(QStringLiteral("conv/5"), fileBytes(QStringLiteral("conv/5")).left(length));

        EXPECT_FALSE(runTask(db->readJson(QStringLiteral("meta"))).has_value());
        EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("meta"))));
        EXPECT_EQ(db->storedBytes(QStringLiteral("meta")), 0);

        auto reopened = open();
        ASSERT_TRUE(reopened);
        EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("conv/5"))));
        EXPECT_TRUE(runTask(reopened->storedConversations()).isEmpty());
        EXPECT_EQ(reopened->usage().conversations, 0);
        EXPECT_EQ(runTask(reopened->readJson(QStringLiteral("gallery"))), Json::array({5}));
        // The three lengths share one fixture, so the folder is emptied for the next round.
        runTask(reopened->wipe());
    }
}

TEST_F(LocalDbTest, EmptyPlaintextOpensFromTwentyEightBytes) {
    auto db = open();
    // Sealed by hand with the store's own key and the entry's own name. With either one wrong the
    // file would fail to open and be deleted, and the JSON decoder would never see the empty text.
    const QByteArray sealed = EntrySeal::seal(storeKey(), EntrySeal::freshNonce(), {}, "meta");
    ASSERT_EQ(sealed.size(), 28);
    setFileBytes(QStringLiteral("meta"), sealed);
    // Empty bytes are not JSON: the decoding error reaches the caller.
    EXPECT_THROW(runTask(db->readJson(QStringLiteral("meta"))), Json::parse_error);
}

TEST_F(LocalDbTest, SealedTextThatIsNotJsonOrUtf8RaisesAndIsKept) {
    auto db = open();
    // The second text is a quoted string holding the bytes FF and FE, which never occur in UTF-8.
    for (const QByteArray &plaintext : {QByteArray("{not json"), QByteArray("\"\xff\xfe\"")}) {
        setFileBytes(QStringLiteral("meta"), EntrySeal::seal(storeKey(), EntrySeal::freshNonce(), plaintext, "meta"));
        EXPECT_THROW(runTask(db->readJson(QStringLiteral("meta"))), Json::parse_error) << plaintext.constData();
        // The seal opened, so the file is kept even though its content could not be decoded.
        EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("meta"))));
    }
}

TEST_F(LocalDbTest, EntriesUnderAnotherKeyDoNotOpen) {
    runTask(open()->writeJson(QStringLiteral("meta"), Json{{"a", 1}}));
    // A valid key of the right length, so the store itself opens and the mismatch shows only when
    // the entry is read.
    _secrets.set(keyName, QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    auto db = open();
    ASSERT_TRUE(db);
    EXPECT_FALSE(runTask(db->readJson(QStringLiteral("meta"))).has_value());
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("meta"))));
}

TEST_F(LocalDbTest, KeyOfTheWrongLengthStartsAnEmptyStoreUnderANewKey) {
    runTask(open()->writeJson(QStringLiteral("meta"), Json{{"a", 1}}));
    setFileBytes(QStringLiteral("_key"), "left alone by wipe, not by a new key");
    // Decodes well but is one byte short of the 32 a key needs.
    _secrets.set(keyName, QString::fromLatin1(QByteArray(31, 'k').toBase64()));

    auto db = open();
    ASSERT_TRUE(db);
    // Even the reserved file is gone, which a wipe would have kept.
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(storeKey().size(), 32);
    EXPECT_NE(storeKey(), QByteArray(31, 'k'));
}

TEST_F(LocalDbTest, OpenGivesNoneWithoutAUsableKey) {
    // With nothing stored and create off, opening gives null and must not leave a new key behind.
    EXPECT_EQ(open(/*create=*/false), nullptr);
    EXPECT_FALSE(_secrets.contains(keyName));

    // Text that does not decode is treated differently from a key of the wrong length: the store
    // stays shut and the value is left as found.
    _secrets.set(keyName, QStringLiteral("not base64 !"));
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(_secrets.value(keyName), QStringLiteral("not base64 !"));
}

TEST_F(LocalDbTest, UnreadableSecureStorageLeavesKeyAndEntriesAlone) {
    runTask(open()->writeJson(QStringLiteral("meta"), Json{{"a", 1}}));
    const QString key = _secrets.value(keyName);

    // A read that fails is not the same as having no key. Taking it for that would put a new key
    // in place, and the entry sealed under the old one could never be opened again.
    _secrets.setFailing(true);
    EXPECT_EQ(open(), nullptr);
    _secrets.setFailing(false);

    EXPECT_EQ(_secrets.value(keyName), key);
    auto db = open();
    ASSERT_TRUE(db);
    EXPECT_EQ(runTask(db->readJson(QStringLiteral("meta"))), (Json{{"a", 1}}));
}

// A storage that answers "no entry" but refuses the new key: the store is not
// cleared and does not open.
TEST_F(LocalDbTest, KeyThatCannotBeStoredIsNeverUsedAndWipesNothing) {
    runTask(open()->writeJson(QStringLiteral("meta"), Json{{"a", 1}}));
    // Stands in for a secure storage where reading finds nothing and writing fails, the moment at
    // which a new key exists only in memory.
    struct WriteFails final : SecureStorage {
        QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
        QCoro::Task<> write(QString, QString) override {
            throw SecureStorageError("keyring locked");
            // Never reached, but it makes the function a coroutine, so the error is carried by the
            // task to whoever awaits it and is not thrown by the call itself.
            co_return;
        }
        QCoro::Task<> remove(QString) override { co_return; }
    } secrets;
    LocalDb::OpenOptions options;
    options.folder = _folder;
    EXPECT_EQ(runTask(LocalDb::open(*_preferences, secrets, _clock, options)), nullptr);
    EXPECT_EQ(files(), QStringList{QStringLiteral("meta")});
}

TEST_F(LocalDbTest, WipeKeepsKeyAndReservedFileAndStaysUsable) {
    auto db = open();
    runTask(db->writeJson(QStringLiteral("meta"), Json{{"a", 1}}));
    runTask(db->writeImage(QStringLiteral("a1"), "image"));
    setFileBytes(QStringLiteral("_key"), "reserved");
    const QString key = _secrets.value(keyName);

    runTask(db->wipe());
    EXPECT_EQ(files(), QStringList{QStringLiteral("_key")});
    EXPECT_EQ(_secrets.value(keyName), key);
    // The wipe must also reset what the store keeps count of, not just the files.
    EXPECT_FALSE(db->isCached(QStringLiteral("a1")));
    EXPECT_EQ(db->usedBytes(), 0);

    // The same object writes and reads on under the key it kept, without being opened again.
    runTask(db->writeJson(QStringLiteral("meta"), Json{{"b", 2}}));
    EXPECT_EQ(runTask(db->readJson(QStringLiteral("meta"))), (Json{{"b", 2}}));
}

// Wiping with the store open and erasing it unopened both leave only the
// reserved file: links (never what they point to), leftovers and folders go.
TEST_F(LocalDbTest, WipeAndEraseRemoveEverythingWithoutFollowingLinks) {
    // Each eraser gets the whole scenario. The first opens a store over the prepared folder before
    // wiping it, the second works from the folder path alone.
    const std::pair<const char *, std::function<void()>> erasers[] = {
        {"wipe", [this] { runTask(open()->wipe()); }},
        {"erase unopened", [this] { runTask(LocalDb::eraseUnopened(_folder)); }},
    };
    for (const auto &[name, erase] : erasers) {
        SCOPED_TRACE(name);
        // A folder of its own outside the store, so that following a link would destroy something
        // the test can check.
        QTemporaryDir outside;
        const QString precious = outside.filePath(QStringLiteral("precious"));
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();

        runTask(open()->writeJson(QStringLiteral("meta"), Json{{"a", 1}}));
        setFileBytes(QStringLiteral("_key"), "reserved");
        setFileBytes(QStringLiteral("conv~3.7.tmp"), "leftover");
        ASSERT_TRUE(QDir(_folder).mkpath(QStringLiteral("sub")));
        // The three links point to a file, to a folder and to nothing. Each has to be removed as a
        // link, whatever its target is.
        ASSERT_TRUE(QFile::link(precious, fileOf(QStringLiteral("conv/9"))));
        ASSERT_TRUE(QFile::link(outside.path(), fileOf(QStringLiteral("img/a1"))));
        ASSERT_TRUE(QFile::link(_root.filePath(QStringLiteral("nowhere")), fileOf(QStringLiteral("med/a1/0"))));

        erase();
        // Uses everything() because files() lists neither folders nor dangling links, and would
        // miss them if they stayed.
        EXPECT_EQ(everything(), QStringList{QStringLiteral("_key")});
        EXPECT_TRUE(QFile::exists(precious));
    }
}

TEST_F(LocalDbTest, WritingTheReservedEntryIsRefused) {
    auto db = open();
    setFileBytes(QStringLiteral("_key"), "reserved");
    EXPECT_THROW(runTask(db->writeJson(QStringLiteral("_key"), Json{{"a", 1}})), LocalDbError);
    // The refusal comes before the file is touched, so its old bytes are intact.
    EXPECT_EQ(fileBytes(QStringLiteral("_key")), QByteArray("reserved"));
    EXPECT_EQ(db->storedBytes(QStringLiteral("_key")), 0);
}

TEST_F(LocalDbTest, EraseUnopenedKeepsOnlyTheReservedFile) {
    runTask(open()->writeJson(QStringLiteral("conv/3"), Json::array()));
    setFileBytes(QStringLiteral("_key"), "reserved");
    runTask(LocalDb::eraseUnopened(_folder));
    EXPECT_EQ(files(), QStringList{QStringLiteral("_key")});
}

TEST_F(LocalDbTest, StoredConversationsTakeOnlyNumericIds) {
    auto db = open();
    // One numeric id, one name under conv/ that is not a number, and one entry outside conv/; only
    // the first is listed.
    for (const QString &name : {QStringLiteral("conv/12"), QStringLiteral("conv/abc"), QStringLiteral("meta")})
        runTask(db->writeJson(name, Json::array()));
    EXPECT_EQ(runTask(db->storedConversations()), QList<qint64>{12});
}

// Two writes of one entry in flight: the earlier, large one is sealed on the
// worker while the later, small one could be sealed at once. The later must win.
TEST_F(LocalDbTest, WritesOfOneEntryLandInTheOrderIssued) {
    auto db = open();
    const Json older = Json(std::string(3'000'000, 'o'));
    const Json newer = Json{{"newest", true}};
    // A QCoro task starts running when it is called, so both writes are under way before either is
    // awaited, and the order of these two calls is the order that counts.
    auto first = db->writeJson(QStringLiteral("meta"), older);
    auto second = db->writeJson(QStringLiteral("meta"), newer);
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(runTask(db->readJson(QStringLiteral("meta"))), newer);
}

TEST_F(LocalDbTest, WriteInFlightDuringWipeNeverLands) {
    auto db = open();
    auto write = db->writeJson(QStringLiteral("conv/1"), Json(std::string(3'000'000, 'x')));
    runTask(db->wipe());
    // The overtaken write still finishes without an error. It is awaited before the folder is
    // checked, so a file landing late would be seen.
    runTask(std::move(write));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(db->storedBytes(QStringLiteral("conv/1")), 0);
}

// Holds the shared worker threads (where large entries are sealed and
// opened) busy until released, so that work sent there visibly waits.
class BusyWorkers {
public:
    // Cuts the pool to one thread and gives that thread a task that waits on the semaphore, so
    // work started later has to queue. _pool must stay declared before _threads, whose initial
    // value is read through it.
    BusyWorkers() : _pool(*QThreadPool::globalInstance()), _threads(_pool.maxThreadCount()) {
        _pool.setMaxThreadCount(1);
        _pool.start([this] { _release.acquire(); });
    }
    // The release has to come first, as waitForDone() would otherwise wait forever for the blocked
    // task. Waiting also ensures that the task is done with _release before the semaphore is
    // destroyed. The old thread limit is then put back, because the pool is shared by the whole
    // process.
    ~BusyWorkers() {
        release();
        _pool.waitForDone();
        _pool.setMaxThreadCount(_threads);
    }
    // Called by the test and again by the destructor; the flag keeps the second call from adding
    // another permit.
    void release() {
        if (!_released)
            _release.release();
        _released = true;
    }

private:
    QThreadPool &_pool;
    int _threads;
    QSemaphore _release;
    bool _released = false;
};

// Plaintexts over 64 KiB are sealed on a worker thread, sealed files over
// 64 KiB opened on one: 65,520 bytes are sealed on the event loop but, being
// 65,548 bytes sealed, opened on a worker; 70,000 bytes go to the worker both ways.
TEST_F(LocalDbTest, EntriesOver64KiBAreSealedAndOpenedOnAWorker) {
    auto db = open();
    const QByteArray smallKey = "conv/1";
    // The 2 taken off is for the quotes that JSON puts around the string.
    const Json justUnder = Json(std::string(65520 - 2, 'u')); // 65,520 bytes of JSON text
    const Json over = Json(std::string(70000 - 2, 'o'));      // 70,000 bytes
    ASSERT_EQ(dumpJson(justUnder).size(), 65520);
    ASSERT_EQ(dumpJson(over).size(), 70000);

    {
        BusyWorkers busy;
        auto sealedOnWorker = db->writeJson(QStringLiteral("e2ee"), over);
        // Finishes while the only worker thread is held, which it could not do if it needed one.
        runTask(db->writeJson(QStringLiteral("meta"), justUnder)); // sealed on the loop
        EXPECT_EQ(fileBytes(QStringLiteral("meta")).size(), 65548);
        // The write was issued before the one to meta, yet has no file: it is still waiting for
        // the worker.
        EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("e2ee")))) << "70,000 bytes were sealed on the loop";
        busy.release();
        runTask(std::move(sealedOnWorker));
    }
    EXPECT_EQ(fileBytes(QStringLiteral("e2ee")).size(), 70028);

    for (const QString &name : {QStringLiteral("meta"), QStringLiteral("e2ee")}) {
        SCOPED_TRACE(name.toStdString());
        BusyWorkers busy;
        auto opened = db->readJson(name);
        // A full write and read of a small entry keep the event loop turning, so a read that could
        // be opened there would have had its chance to finish.
        runTask(db->writeJson(QString::fromLatin1(smallKey), Json::array({1})));
        EXPECT_EQ(runTask(db->readJson(QString::fromLatin1(smallKey))), Json::array({1}));
        EXPECT_FALSE(opened.isReady()) << "opened on the loop";
        busy.release();
        EXPECT_EQ(runTask(std::move(opened)), name == QStringLiteral("meta") ? justUnder : over);
    }
}

} // namespace
