/*
 * Checks how a base of video limits is divided among remote participants, and the text form,
 * equality and hashing of the limits. The expected shares stand in tables that a helper runs
 * against one base at a time, so a new case is one more row.
 */
#include "calls/video_limits.h"
#include "calls_printers.h"

#include <gtest/gtest.h>

#include <QSet>

#include <unordered_set>

namespace {

// Being constexpr, these two also require that both factories can be evaluated at compile time.
constexpr VideoLimits normal = VideoLimits::normal();
constexpr VideoLimits lowData = VideoLimits::lowData();

struct ShareCase {
    int remoteParticipants;
    VideoLimits expected;
};

// Uses EXPECT, so a failing row doesn't hide the rows after it; the participant count in the
// message tells which row failed.
void expectShares(const VideoLimits &base, std::initializer_list<ShareCase> cases) {
    for (const ShareCase &c : cases)
        EXPECT_EQ(base.share(c.remoteParticipants), c.expected) << c.remoteParticipants << " remote participants";
}

TEST(VideoLimitsTest, ShareOfTheNormalBase) {
    // The bitrate is 6000 divided by the count, and counts below one give the full base. For 7 it
    // is 6000 / 7 = 857, rounded down, and the start rate drops from 1000 to 857 so that it
    // doesn't exceed the share.
    expectShares(normal, {{-1, normal},
                          {0, normal},
                          {1, normal},
                          {2, {960, 540, 30, 3000, 1000}},
                          {3, {960, 540, 30, 2000, 1000}},
                          {4, {640, 360, 30, 1500, 1000}},
                          {5, {640, 360, 30, 1200, 1000}},
                          {6, {640, 360, 30, 1000, 1000}},
                          {7, {640, 360, 15, 857, 857}},
                          // 6000 / 20 = 300 lies under the floor of 350.
                          {20, {640, 360, 15, 350, 350}}});
}

TEST(VideoLimitsTest, ShareOfTheLowDataBase) {
    // Here 600 / 4 = 150 is also the floor: 600 / 9 = 66 is raised to 150.
    expectShares(lowData, {{0, lowData},
                           {1, lowData},
                           // The target height equals the base height: the base size stays and the start rate is
                           // the share.
                           {2, {640, 360, 15, 300, 300}},
                           {3, {640, 360, 15, 200, 200}},
                           {4, {640, 360, 15, 150, 150}},
                           {9, {640, 360, 15, 150, 150}}});
}

TEST(VideoLimitsTest, BasesAndTheirTextForm) {
    EXPECT_EQ(normal, VideoLimits(1920, 1080, 30, 6000, 1000));
    EXPECT_EQ(lowData, VideoLimits(640, 360, 20, 600, 400));
    EXPECT_EQ(normal.toString(), QStringLiteral("1080p30 6000kbps"));
    EXPECT_EQ(lowData.toString(), QStringLiteral("360p20 600kbps"));
    EXPECT_EQ(normal.share(7).toString(), QStringLiteral("360p15 857kbps"));
}

TEST(VideoLimitsTest, EqualityAndHashCoverAllFiveFields) {
    const VideoLimits limits(960, 540, 30, 3000, 1000);
    // Each entry differs from limits in one field, so an equality that skipped a field would fail
    // on its entry.
    const VideoLimits differing[] = {{961, 540, 30, 3000, 1000}, {960, 541, 30, 3000, 1000},
                                     {960, 540, 31, 3000, 1000}, {960, 540, 30, 3001, 1000},
                                     {960, 540, 30, 3000, 1001}};
    for (const VideoLimits &other : differing)
        EXPECT_NE(limits, other) << testing::PrintToString(other);

    EXPECT_EQ(qHash(normal.share(2)), qHash(limits));
    // Four entries but two distinct values: share(2) equals limits, and normal equals
    // VideoLimits::normal().
    const QSet<VideoLimits> qtSet = {normal.share(2), limits, normal, VideoLimits::normal()};
    EXPECT_EQ(qtSet.size(), 2);
    const std::unordered_set<VideoLimits> stdSet(std::begin(differing), std::end(differing));
    EXPECT_EQ(stdSet.size(), 5u);
}

}  // namespace
