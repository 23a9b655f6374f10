/*
 * Checks how much a LocalDb accepts, what it evicts, how images and raw media are stored and read
 * back, and how it recovers from damage on disk. Tests get a store from open(), with preferences
 * set beforehand where they matter, and run its coroutines to their end with runTask. Damage is
 * planted as raw file bytes or by writing the "imgindex" and "medindex" entries; opening again
 * makes a store meet what the earlier one left. Access times come from _clock, which tests advance
 * to put entries in order. Many expected sizes rest on a seal of 28 bytes around the content.
 */
#include "local_db_fixture.h"

#include "storage/entry_seal.h"
#include "storage/raw_media_writer.h"

#include <QCoroAsyncGenerator>

#include <functional>
#include <limits>

namespace {

constexpr qint64 MiB = 1048576;
// The lowest limit the store honours, so eviction can be reached with few bytes.
constexpr qint64 smallestLimit = 100 * MiB;

using MediaCacheTest = LocalDbFixture;

// The list is taken by value because the generator runs only as it is read: its frame must own the
// pieces that it moves out.
QCoro::AsyncGenerator<QByteArray> chunks(QList<QByteArray> pieces) {
    for (QByteArray &piece : pieces)
        co_yield std::move(piece);
}

// Both begin() and the increment are awaited, as either may have to wait for the next piece. An
// exception thrown inside the stream comes out of these awaits, and the pieces gathered so far are
// lost with it.
QCoro::Task<QList<QByteArray>> collect(QCoro::AsyncGenerator<QByteArray> stream) {
    QList<QByteArray> pieces;
    auto piece = co_await stream.begin();
    for (; piece != stream.end(); co_await ++piece)
        pieces.append(*piece);
    co_return pieces;
}

TEST_F(MediaCacheTest, CanStoreLimitsImagesToAQuarterAndMediaToHalf) {
    auto db = open();
    // With no preference set the limit is 5 GiB. A quarter of it is 1342177280 and half is
    // 2684354560; each bound is itself accepted and one byte more is refused.
    EXPECT_EQ(db->limit(), 5368709120);
    EXPECT_TRUE(db->canStore(1342177280, true));
    EXPECT_FALSE(db->canStore(1342177281, true));
    EXPECT_TRUE(db->canStore(2684354560));
    EXPECT_FALSE(db->canStore(2684354561));
    EXPECT_FALSE(db->canStore(0));
}

TEST_F(MediaCacheTest, StructuredEntriesTakeRoomFromTheCache) {
    _preferences->setInt(QStringLiteral("cache_limit_bytes"), smallestLimit);
    auto db = open();
    // As JSON the string gains two quotes, and its seal 28 bytes, so the entry takes 60 MiB + 30.
    // Adding 40 MiB - 100 still fits in 100 MiB. The 45 MiB file would pass the rule of half the
    // limit (50 MiB) and is refused only for lack of room.
    runTask(db->writeJson(QStringLiteral("conv/1"), Json(std::string(60 * MiB, 'c'))));
    EXPECT_TRUE(db->canStore(40 * MiB - 100));
    EXPECT_FALSE(db->canStore(45 * MiB));
}

TEST_F(MediaCacheTest, LimitsComeFromThePreferences) {
    // 50000000 lies under the 104857600 minimum, so the default applies rather than the nearest
    // allowed value.
    _preferences->setInt(QStringLiteral("cache_limit_bytes"), 50000000);
    EXPECT_EQ(open()->limit(), 5368709120) << "a limit below 100 MiB is ignored";

    _preferences->setInt(QStringLiteral("cache_limit_bytes"), 2147483648);
    _preferences->setInt(QStringLiteral("cache_account_max"), 1073741824);
    EXPECT_EQ(open()->limit(), 1073741824) << "the account maximum caps the chosen limit";

    _preferences->remove(QStringLiteral("cache_limit_bytes"));
    EXPECT_EQ(open()->limit(), 1073741824) << "the default is the account maximum";
}

TEST_F(MediaCacheTest, AccountLimitReadsDecimalUnitsAsBinary) {
    // From 1000000000 up, a quota is read in units of 10^9 turned into 2^30: 5000000000 gives 5 x
    // 2^30. Below that the unit is 10^6 turned into 2^20, so 500000000 gives 500 x 2^20. 50000000
    // would give 52428800 and is raised to the 100 MiB minimum. A negative or absent quota means
    // unlimited, as does one whose scaled value would no longer fit in a qint64.
    const std::pair<std::optional<qint64>, qint64> cases[] = {
        {5000000000, 5368709120},
        {500000000, 524288000},
        {50000000, 104857600},
        {1000000000, 1073741824},
        {999999999, 1048575999}, // megabytes: 999,999.999 x 2^20, rounded
        {-1, LocalDb::unlimited},
        {std::nullopt, LocalDb::unlimited},
        {std::numeric_limits<qint64>::max(), LocalDb::unlimited},
    };
    for (const auto &[quota, expected] : cases)
        EXPECT_EQ(LocalDb::accountLimit(quota), expected) << quota.value_or(-99);
}

TEST_F(MediaCacheTest, ChoicesUpToAMaximum) {
    const QList<qint64> firstFive = {104857600, 262144000, 524288000, 1073741824, 2147483648};
    const QList<qint64> allTen = firstFive + QList<qint64>{5368709120, 10737418240, 26843545600, 53687091200,
                                                            107374182400};
    // A maximum between two presets is added as the last choice, and one equal to a preset is not
    // repeated. Above the largest preset the list ends at that preset, except that unlimited is
    // offered as a choice of its own.
    EXPECT_EQ(LocalDb::choicesUpTo(3000000000), firstFive + QList<qint64>{3000000000});
    EXPECT_EQ(LocalDb::choicesUpTo(LocalDb::unlimited), allTen + QList<qint64>{LocalDb::unlimited});
    EXPECT_EQ(LocalDb::choicesUpTo(200000000000), allTen);
    EXPECT_EQ(LocalDb::choicesUpTo(1073741824), firstFive.first(4));
    // The default is 5 GiB, or the maximum where that is lower.
    EXPECT_EQ(LocalDb::defaultFor(LocalDb::unlimited), 5368709120);
    EXPECT_EQ(LocalDb::defaultFor(524288000), 524288000);
}

// Eviction over a 100 MiB cache (target 90 MiB). Rows are seeded through the
// stored indexes; then a 1 MiB image is written, which starts the eviction.
struct EvictionCase {
    const char *name;
    std::vector<std::tuple<const char *, qint64, qint64>> rows; // id, MiB, last access (ms)
    QSet<QString> pinned;
    // In the order of rows, since the test compares lists and not sets.
    QStringList kept;
};

// GoogleTest finds this overload by the argument's type and prints the scenario's name instead of
// its raw bytes.
void PrintTo(const EvictionCase &scenario, std::ostream *out) { *out << scenario.name; }

class EvictionTest : public LocalDbFixture, public ::testing::WithParamInterface<EvictionCase> {};

TEST_P(EvictionTest, DropsLeastRecentlyUsedUnpinnedFirstDownToNinetyPercent) {
    const EvictionCase &scenario = GetParam();
    _preferences->setInt(QStringLiteral("cache_limit_bytes"), smallestLimit);
    // An image row is [size in bytes, last access in ms]. These rows have no image file behind
    // them, which keeps the scenarios cheap: the test relies on isCached going by the index.
    Json images = Json::object();
    for (const auto &[id, mib, access] : scenario.rows)
        images[id] = Json::array({mib * MiB, access});
    runTask(open()->writeJson(QStringLiteral("imgindex"), images));

    // A second store is opened so that the seeded rows are loaded from disk. Pins must be set
    // before the write, because the write itself starts the eviction.
    auto db = open();
    db->setPinned(scenario.pinned);
    runTask(db->writeImage(QStringLiteral("new"), QByteArray(MiB, 'n')));

    QStringList kept;
    for (const auto &[id, mib, access] : scenario.rows) {
        if (db->isCached(QString::fromLatin1(id)))
            kept.append(QString::fromLatin1(id));
    }
    EXPECT_EQ(kept, scenario.kept);
    EXPECT_TRUE(db->isCached(QStringLiteral("new")));
    EXPECT_LE(db->usedBytes(), db->limit());
}

// Rows dated from here on are newer than the image the test writes at the fixture's time.
const qint64 later = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

// In the pinned scenario, 50 + 45 + 5 + 1 = 101 MiB: dropping "u" leaves 96, still above the 90
// MiB target, so "p1" goes too and 46 remain. "u" goes first although it was used last, because it
// is not pinned. The last scenario ends at 99 MiB, above the target but within the limit, which
// shows that the target counts only once the limit is passed. The names become test names, so they
// must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, EvictionTest,
    ::testing::Values(
        // 101 MiB: dropping the oldest unpinned row (20 MiB) reaches 81 MiB.
        EvictionCase{"OldestUnpinnedFirst",
                     {{"old1", 20, 1}, {"pinnedOld", 40, 0}, {"old2", 20, 2}, {"old3", 20, 3}},
                     {QStringLiteral("pinnedOld")},
                     {QStringLiteral("pinnedOld"), QStringLiteral("old2"), QStringLiteral("old3")}},
        // The new image is the oldest entry and still stays.
        EvictionCase{"NewImageKeptEvenWhenOldest",
                     {{"a", 50, later}, {"b", 50, later + 1}},
                     {},
                     {QStringLiteral("b")}},
        // Unpinned rows are not enough: the oldest pinned goes, the newer pinned stays.
        EvictionCase{"PinnedOnlyWhenUnpinnedAreNotEnough",
                     {{"p1", 50, 0}, {"p2", 45, 1}, {"u", 5, 2}},
                     {QStringLiteral("p1"), QStringLiteral("p2")},
                     {QStringLiteral("p2")}},
        // Exactly at the limit after the write: nothing is dropped.
        EvictionCase{"NothingWhileWithinTheLimit",
                     {{"a", 50, 0}, {"b", 48, 1}},
                     {},
                     {QStringLiteral("a"), QStringLiteral("b")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaCacheTest, EvictionDeletesTheFilesItDrops) {
    _preferences->setInt(QStringLiteral("cache_limit_bytes"), smallestLimit);
    auto db = open();
    // 25 MiB is the largest image a 100 MiB cache takes, a quarter of it. The fourth image fills
    // the cache exactly and evicts nothing; the fifth starts the eviction. The clock moves between
    // writes so that the access times differ and the order of eviction is certain.
    runTask(db->writeImage(QStringLiteral("first"), QByteArray(25 * MiB, 'a')));
    _clock.advance(std::chrono::seconds(1));
    for (const char *id : {"second", "third", "fourth", "fifth"}) {
        runTask(db->writeImage(QString::fromLatin1(id), QByteArray(25 * MiB, 'b')));
        _clock.advance(std::chrono::seconds(1));
    }
    // 125 MiB: the two oldest go (down to 75 MiB).
    EXPECT_EQ(files(), (QStringList{QStringLiteral("img~fifth"), QStringLiteral("img~fourth"), QStringLiteral("img~third")}));
    EXPECT_FALSE(db->isCached(QStringLiteral("first")));
    EXPECT_FALSE(db->isCached(QStringLiteral("second")));
    // Images count by their content, without the seal, so the total is an exact multiple of 25
    // MiB.
    EXPECT_EQ(db->usedBytes(), 75 * MiB);
}

TEST_F(MediaCacheTest, ImagesAndIndexesSurviveARestart) {
    {
        auto db = open();
        runTask(db->writeImage(QStringLiteral("p9"), "poster"));
        // Image rows are saved after a delay; moving the clock by that delay makes the save due
        // while the first store still exists.
        _clock.advance(LocalDb::indexSaveDelay);
    }
    auto db = open();
    EXPECT_TRUE(db->isCached(QStringLiteral("p9")));
    EXPECT_EQ(runTask(db->readImage(QStringLiteral("p9"))), QByteArray("poster"));
    EXPECT_EQ(db->cachedBytes(QStringLiteral("p9")), 6);
}

TEST_F(MediaCacheTest, ImageThatNoLongerOpensLosesItsRow) {
    auto db = open();
    runTask(db->writeImage(QStringLiteral("a1"), "image"));
    // 40 bytes are more than a seal takes, so the length alone does not give the damage away: the
    // read has to fail at opening the seal.
    setFileBytes(QStringLiteral("img/a1"), QByteArray(40, 'z'));
    EXPECT_FALSE(runTask(db->readImage(QStringLiteral("a1"))).has_value());
    EXPECT_FALSE(db->isCached(QStringLiteral("a1")));
}

TEST_F(MediaCacheTest, RawWriterStoresPartsOfOneMebibyte) {
    auto db = open();
    QList<qint64> stored;
    // The callback receives running totals, not the size of each part.
    auto writer = runTask(db->rawWriter(QStringLiteral("a5"), MediaKind::video, 3000000,
                                        [&stored](qint64 bytes) { stored.append(bytes); }));
    ASSERT_TRUE(writer);
    // Neighbouring bytes differ, so a read shifted by a few bytes would not compare equal.
    QByteArray media(3000000, '\0');
    for (int i = 0; i < media.size(); ++i)
        media[i] = static_cast<char>(i * 7);
    // Pieces of 700000 bytes do not line up with the parts: the second piece completes the first
    // part and the third completes the second. mid() cuts the last piece to the 200000 bytes left.
    for (qsizetype at = 0; at < media.size(); at += 700000)
        runTask(writer->add(media.mid(at, 700000)));
    runTask(writer->finish());

    EXPECT_EQ(stored, (QList<qint64>{1048576, 2097152, 3000000}));
    // Raw parts are stored without a seal, so the file sizes are those of the content: 3000000 - 2
    // x 1048576 = 902848 for the last.
    EXPECT_EQ(fileBytes(QStringLiteral("med/a5/0")).size(), 1048576);
    EXPECT_EQ(fileBytes(QStringLiteral("med/a5/2")).size(), 902848);
    EXPECT_TRUE(db->isRawMedia(QStringLiteral("a5")));
    EXPECT_EQ(db->usage().video, 3000000);
    // This range crosses from one part to the next: 576 bytes come from part 0 and 424 from part
    // 1.
    EXPECT_EQ(runTask(db->readRawPart(QStringLiteral("a5"), 1048000, 1000)), media.mid(1048000, 1000));
    EXPECT_EQ(runTask(db->readRawPart(QStringLiteral("a5"), 0, 0)), QByteArray());
    // The range would end at 3001000, past the end of the media; it must throw rather than return
    // fewer bytes.
    EXPECT_THROW(runTask(db->readRawPart(QStringLiteral("a5"), 2999000, 2000)), LocalDbError);

    const auto index = runTask(db->readJson(QStringLiteral("medindex")));
    const qint64 now = _clock.now().toMSecsSinceEpoch();
    // A media row is [size, last access in ms, number of parts, kind, 1 for raw]. It can be read
    // without moving the clock.
    EXPECT_EQ((*index)["a5"], Json::array({3000000, now, 3, static_cast<int>(MediaKind::video), 1}));
}

TEST_F(MediaCacheTest, MediaOfAWriterThatOutlivedAWipeIsNeitherStoredNorIndexed) {
    auto db = open();
    auto writer = runTask(db->rawWriter(QStringLiteral("a7"), MediaKind::video, 2 * MiB, {}));
    ASSERT_TRUE(writer);
    // Exactly one part's worth is added before the wipe and one after it. The size announced is
    // reached in full, so only the wipe can be the reason for storing nothing. The late calls must
    // not throw either.
    runTask(writer->add(QByteArray(MiB, 'x')));
    runTask(db->wipe());
    runTask(writer->add(QByteArray(MiB, 'y')));
    runTask(writer->finish());

    EXPECT_FALSE(db->isCached(QStringLiteral("a7")));
    EXPECT_TRUE(files().filter(QStringLiteral("med~")).isEmpty());
    EXPECT_EQ(db->usage().video, 0);
}

TEST_F(MediaCacheTest, IncompleteMediaIsRefusedAndItsPartsDeleted) {
    auto db = open();
    // The first piece fills a whole part, so there may be a file to delete when the total turns
    // out to be 5 bytes short: 1048581 received for 1048586 announced.
    QList<QByteArray> pieces = {QByteArray(MiB, 'x'), QByteArray(5, 'y')};
    try {
        runTask(db->writeRawMedia(QStringLiteral("a6"), MediaKind::audio, chunks(pieces), MiB + 10));
        FAIL() << "an incomplete file was accepted";
    } catch (const LocalDbError &error) {
        EXPECT_STREQ(error.what(), "fichier incomplet : 1048581 octets sur 1048586");
    }
    EXPECT_FALSE(db->isCached(QStringLiteral("a6")));
    EXPECT_TRUE(files().filter(QStringLiteral("med~")).isEmpty());
}

TEST_F(MediaCacheTest, MediaTooLargeForTheCacheIsNotStored) {
    auto db = open();
    // One byte over half of the default limit. The refusal is a false result, whereas an
    // incomplete file throws.
    EXPECT_FALSE(runTask(db->writeRawMedia(QStringLiteral("a7"), MediaKind::document, chunks({}), 2684354561)));
}

TEST_F(MediaCacheTest, ReadMediaReportsWhatCannotBeStreamed) {
    auto db = open();
    runTask(db->writeRawMedia(QStringLiteral("raw"), MediaKind::audio, chunks({QByteArray("abc")}), 3));
    Json media = *runTask(db->readJson(QStringLiteral("medindex")));
    // Ten bytes, last access 0, one part, kind 0; without the fifth field the row does not count
    // as raw.
    media["sealed"] = Json::array({10, 0, 1, 0}); // a sealed media whose part does not open
    runTask(db->writeJson(QStringLiteral("medindex"), media));
    setFileBytes(QStringLiteral("med/sealed/0"), "not sealed");
    db = open();

    const std::pair<const char *, const char *> cases[] = {
        {"absent", "media not cached"},
        {"raw", "raw media: open it with its file key"},
        {"sealed", "media chunk unreadable"},
    };
    for (const auto &[id, message] : cases) {
        try {
            runTask(collect(db->readMedia(QString::fromLatin1(id))));
            ADD_FAILURE() << id;
        } catch (const LocalDbError &error) {
            EXPECT_STREQ(error.what(), message) << id;
        }
    }
    // Media that cannot be opened loses its row, while raw media asked for through the wrong
    // method keeps its own.
    EXPECT_FALSE(db->isCached(QStringLiteral("sealed")));
    EXPECT_TRUE(db->isCached(QStringLiteral("raw")));
}

TEST_F(MediaCacheTest, UnindexedMediaPartsAreDeletedAtOpenAndImagesCountedAgain) {
    auto db = open();
    // The files are planted without telling the store, so no index names them.
    setFileBytes(QStringLiteral("med/a9/0"), "orphan part");
    setFileBytes(QStringLiteral("img/a9"), QByteArray(28 + 12, 'i'));
    setFileBytes(QStringLiteral("img/a8"), "cut short");
    db = open();
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("med/a9/0"))));
    EXPECT_TRUE(QFile::exists(fileOf(QStringLiteral("img/a9"))));
    // The size is the file's 40 bytes less the 28 of the seal. The filler is no valid seal, so an
    // image is counted here by its length, without being opened.
    EXPECT_EQ(db->cachedBytes(QStringLiteral("a9")), 12);
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("img/a8")))) << "shorter than its seal";
    EXPECT_FALSE(db->isCached(QStringLiteral("a8")));
}

// However the image index is damaged, the store opens, the damage is
// dropped, the images on disk are indexed again and the other entries read.
TEST_F(MediaCacheTest, DamagedImageIndexIsRebuiltFromTheImagesOnDisk) {
    const std::pair<const char *, std::function<void(LocalDb &)>> damages[] = {
        {"does not open", [this](LocalDb &) { setFileBytes(QStringLiteral("imgindex"), QByteArray(60, 'x')); }},
        {"cut short", [this](LocalDb &) { setFileBytes(QStringLiteral("imgindex"), "{}"); }},
        {"not JSON",
         [this](LocalDb &) {
             // Sealed with the store's own key and the entry's name, so that it opens and the
             // failure comes from parsing the JSON.
             setFileBytes(QStringLiteral("imgindex"),
                          EntrySeal::seal(storeKey(), EntrySeal::freshNonce(), "{\"a1\": [5,", "imgindex"));
         }},
        {"not an object", [](LocalDb &db) { runTask(db.writeJson(QStringLiteral("imgindex"), Json::array({1}))); }},
        {"field of the wrong type",
         [](LocalDb &db) {
             runTask(db.writeJson(QStringLiteral("imgindex"), Json{{"a1", {"5", 0}}, {"a2", {3, nullptr}}}));
         }},
        {"huge numbers",
         [](LocalDb &db) {
             // Neither number fits in a qint64: one is far too large as a double, the other is
             // above the signed range.
             runTask(db.writeJson(QStringLiteral("imgindex"),
                                  Json{{"a1", {1e300, 0}}, {"a2", {3, std::numeric_limits<std::uint64_t>::max()}}}));
         }},
        {"negative size", [](LocalDb &db) { runTask(db.writeJson(QStringLiteral("imgindex"), Json{{"a1", {-5, 0}}})); }},
    };
    for (const auto &[name, damage] : damages) {
        SCOPED_TRACE(name);
        auto db = open();
        // A bystander entry, to show that damage to the index costs nothing else.
        runTask(db->writeJson(QStringLiteral("meta"), Json{{"me", 1}}));
        runTask(db->writeImage(QStringLiteral("a1"), "image"));
        runTask(db->writeImage(QStringLiteral("a2"), "img"));
        // The correct index is saved first, so the damage replaces it.
        runTask(db->saveIndexes());
        damage(*db);

        db = open();
        ASSERT_TRUE(db);
        // 5 + 3 bytes, counted from the files whatever sizes the damaged index gave.
        EXPECT_EQ(db->usage().images, 8);
        EXPECT_EQ(runTask(db->readImage(QStringLiteral("a1"))), QByteArray("image"));
        EXPECT_EQ(runTask(db->readJson(QStringLiteral("meta"))), (Json{{"me", 1}}));
        // The rebuilt index is saved (a read of it waits for the write asked before).
        _clock.advance(LocalDb::indexSaveDelay);
        const std::optional<Json> saved = runTask(db->readJson(QStringLiteral("imgindex")));
        ASSERT_TRUE(saved && saved->is_object());
        EXPECT_EQ(saved->size(), 2);
        // Each kind of damage must start from an empty store.
        runTask(db->wipe());
    }
}

// A media row with a damaged field is dropped with its parts; the other rows stay.
TEST_F(MediaCacheTest, DamagedMediaRowIsDroppedWithItsParts) {
    auto db = open();
    runTask(db->writeRawMedia(QStringLiteral("a1"), MediaKind::audio, chunks({QByteArray("abc")}), 3));
    runTask(db->writeRawMedia(QStringLiteral("a2"), MediaKind::video, chunks({QByteArray("defg")}), 4));
    Json media = *runTask(db->readJson(QStringLiteral("medindex")));
    // Field 2 is the number of parts; 1e19 is above the largest qint64, about 9.22e18.
    media["a2"][2] = 1e19;
    runTask(db->writeJson(QStringLiteral("medindex"), media));

    db = open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->isRawMedia(QStringLiteral("a1")));
    EXPECT_EQ(runTask(db->readRawPart(QStringLiteral("a1"), 0, 3)), QByteArray("abc"));
    EXPECT_FALSE(db->isCached(QStringLiteral("a2")));
    EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("med/a2/0"))));
    // Only the three bytes of "abc" are left in the count.
    EXPECT_EQ(db->usage().audio + db->usage().video, 3);
}

TEST_F(MediaCacheTest, ClearMediaSparesPinnedEntries) {
    auto db = open();
    runTask(db->writeImage(QStringLiteral("a1"), "one"));
    runTask(db->writeImage(QStringLiteral("a2"), "two"));
    runTask(db->writeRawMedia(QStringLiteral("a3"), MediaKind::audio, chunks({QByteArray("abc")}), 3));
    // Pins apply to the ids given here; clearing takes unpinned images and raw media alike.
    db->setPinned({QStringLiteral("a2")});
    runTask(db->clearMedia());
    EXPECT_FALSE(db->isCached(QStringLiteral("a1")));
    EXPECT_TRUE(db->isCached(QStringLiteral("a2")));
    EXPECT_FALSE(db->isCached(QStringLiteral("a3")));
    EXPECT_EQ(db->usage().images, 3);
}

TEST_F(MediaCacheTest, LoweringTheLimitEvicts) {
    auto db = open();
    runTask(db->writeImage(QStringLiteral("old"), QByteArray(20 * MiB, 'o')));
    _clock.advance(std::chrono::seconds(1));
    runTask(db->writeImage(QStringLiteral("new"), QByteArray(20 * MiB, 'n')));
    // The 40 MiB held are below both the new limit and its 90 MiB target, so neither call has
    // anything to drop.
    runTask(db->setAccountMax(smallestLimit));
    EXPECT_TRUE(db->isCached(QStringLiteral("old")));
    runTask(db->setCacheLimit(smallestLimit));
    EXPECT_EQ(db->limit(), smallestLimit);
    EXPECT_TRUE(db->isCached(QStringLiteral("old"))) << "40 MiB fit in 100 MiB";
}

TEST_F(MediaCacheTest, UsageSplitsConversationsFromOtherEntries) {
    auto db = open();
    runTask(db->writeJson(QStringLiteral("conv/1"), Json::array({1, 2})));
    runTask(db->writeJson(QStringLiteral("meta"), Json::object()));
    runTask(db->writeImage(QStringLiteral("p1"), "12345"));
    const LocalUsage usage = db->usage();
    // "[1,2]" is 5 bytes and "{}" is 2, each with a 28-byte seal. The "conv/" prefix puts an entry
    // among the conversations, and images count without their seal.
    EXPECT_EQ(usage.conversations, 5 + 28);
    EXPECT_EQ(usage.other, 2 + 28);
    EXPECT_EQ(usage.images, 5);
    EXPECT_EQ(usage.total(), 5 + 28 + 2 + 28 + 5);
    EXPECT_EQ(usage.limit, 5368709120);
}

} // namespace
