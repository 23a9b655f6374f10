/*
 * Checks how traffic counters are kept in memory and written to a preferences store. Counting
 * works with or without a store; attaching one merges its stored counts in and lets later changes
 * start a delayed write. Detaching, flushing or resetting writes without waiting for that delay.
 * The fake clock makes the delay exact, and its number of pending timers shows whether a write is
 * still due.
 */
#include "state/data_usage.h"
#include "fake_clock.h"
#include "qt_printers.h"
#include "storage/preferences.h"

#include "api/json.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString key = QStringLiteral("data_usage");

class DataUsageTest : public ::testing::Test {
protected:
    // The folder is declared before the preferences because the file is opened inside it;
    // destruction runs the other way, so the store goes before its folder.
    DataUsageTest() : preferences(Preferences::openFile(folder.filePath(QStringLiteral("prefs.json")))) {
        usage.onChange = [this] { ++changes; };
    }

    Json stored() const { return parseJson(preferences->getString(key).value_or(QString()).toUtf8()); }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    FakeClock clock;
    DataUsage usage{clock};
    int changes = 0;
};

TEST_F(DataUsageTest, NothingToCountChangesNothing) {
    usage.attach(*preferences);
    usage.add(DataKind::media, {});
    // A negative amount is ignored: it neither lowers the counter nor calls onChange nor starts
    // the write timer.
    usage.add(DataKind::media, {.sent = -5, .received = 0});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(usage.sent(DataKind::media), 0);
}

TEST_F(DataUsageTest, ChangesAreWrittenOnce20SecondsAfterTheFirst) {
    usage.attach(*preferences);
    usage.add(DataKind::messages, {.sent = 10, .received = 20});
    clock.advance(15s);
    // The second change comes at 15 s and does not restart the delay: 15 s + 4.999 s is still too
    // early, and one more millisecond makes the 20 s since the first change.
    usage.add(DataKind::calls, {.received = 7});
    EXPECT_EQ(changes, 2);
    clock.advance(4999ms);
    EXPECT_FALSE(preferences->contains(key));
    clock.advance(1ms);
    // The stored text is compared as a whole, so the expected JSON is parsed and dumped to get the
    // same formatting.
    const Json expected = Json::parse(R"({"sent":{"messages":10,"media":0,"calls":0},)"
                                      R"("received":{"messages":20,"media":0,"calls":7},)"
                                      R"("since":1768478400000})");
    EXPECT_EQ(preferences->getString(key), QString::fromUtf8(dumpJson(expected)));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DataUsageTest, DetachingWritesAPendingChangeAndLeavesTheStoreAlone) {
    usage.attach(*preferences);
    usage.add(DataKind::media, {.sent = 3});
    usage.detach(*preferences);
    EXPECT_EQ(stored().at("sent").at("media"), 3);
    preferences.reset();  // the store goes; counting goes on
    usage.add(DataKind::media, {.sent = 4});
    // Far longer than the 20 s delay. A change without a store must start no timer, since its
    // write would reach for preferences that no longer exist.
    clock.advance(1min);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(usage.sent(DataKind::media), 7);
}

TEST_F(DataUsageTest, StoredCountsAddToThoseMadeBeforeAttaching) {
    preferences->setString(key, QStringLiteral(R"({"sent":{"media":500},"since":1700000000000})"));
    usage.add(DataKind::messages, {.received = 100});
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Attaching adds up both sides, 500 + 0 sent as media and 0 + 100 received as messages, and
    // takes over the stored start time.
    usage.attach(*preferences);
    EXPECT_EQ(usage.sent(DataKind::media), 500);
    EXPECT_EQ(usage.received(DataKind::messages), 100);
    EXPECT_EQ(usage.sent(DataKind::messages) + usage.received(DataKind::media) + usage.sent(DataKind::calls) +
                  usage.received(DataKind::calls),
              0);
    EXPECT_EQ(usage.since().toMSecsSinceEpoch(), 1700000000000);
}

TEST_F(DataUsageTest, ADamagedStoredValueKeepsWhatCameBeforeTheDamage) {
    const auto start = usage.since();
    usage.add(DataKind::media, {.sent = 3});
    preferences->setString(key, QStringLiteral("not json"));
    usage.attach(*preferences);
    EXPECT_EQ(usage.sent(DataKind::media), 3);
    EXPECT_EQ(usage.since(), start);

    DataUsage other(clock);
    // The value breaks at the media count: the 4 messages before it are kept, while the start time
    // after it is not taken.
    preferences->setString(key, QStringLiteral(R"({"sent":{"messages":4,"media":"x"},"since":1})"));
    other.attach(*preferences);
    EXPECT_EQ(other.sent(DataKind::messages), 4);
    EXPECT_EQ(other.sent(DataKind::media), 0);
    EXPECT_EQ(other.since(), start);
}

TEST_F(DataUsageTest, FlushWritesOnlyAPendingChange) {
    usage.attach(*preferences);
    usage.flush();
    EXPECT_FALSE(preferences->contains(key));
    usage.add(DataKind::media, {.received = 9});
    usage.flush();
    EXPECT_EQ(stored().at("received").at("media"), 9);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DataUsageTest, ResetZeroesAndWritesAtOnceOnlyWhenAttached) {
    usage.add(DataKind::media, {.sent = 1});
    clock.advance(1h);
    usage.reset();
    EXPECT_EQ(usage.sent(DataKind::media), 0);
    EXPECT_EQ(usage.since(), clock.now());
    // Without a store the reset only changes memory: the counters go to zero and the start time
    // moves on by the hour that passed.
    EXPECT_FALSE(preferences->contains(key));

    usage.attach(*preferences);
    usage.add(DataKind::calls, {.sent = 5});
    changes = 0;
    usage.reset();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(stored().at("sent").at("calls"), 0);
    EXPECT_EQ(stored().at("since"), clock.now().toMSecsSinceEpoch());
    // The reset's own write also settles the one that the calls change had left due.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DataUsageTest, CountersSurviveAReopenedStore) {
    usage.attach(*preferences);
    usage.add(DataKind::media, {.sent = 11, .received = 22});
    usage.flush();
    preferences.reset();

    auto reopened = Preferences::openFile(folder.filePath(QStringLiteral("prefs.json")));
    DataUsage next(clock);
    next.attach(*reopened);
    EXPECT_EQ(next.sent(DataKind::media), 11);
    EXPECT_EQ(next.received(DataKind::media), 22);
    EXPECT_EQ(next.since(), usage.since());
}

} // namespace
