/*
 * Checks the geometry and display rules of the video pages as plain functions, with no window,
 * call or media link: sizes, rectangles and states go in, and the results are compared with
 * literal values. The group tests cover how tiles are split into rows, spaced and centred, and
 * what status a tile shows. The preview tests cover its size, its resting place in each corner and
 * the corner a drop belongs to. The page tests decide which picture is large, which is small and
 * whether the bars show. The cases are independent and share no state, so they can run in any
 * order.
 */
#include "calls/ui/call_video_layout.h"

#include <gtest/gtest.h>

namespace {

// The rows of a grid as their tile counts, from the top.
QList<int> rowsOf(const QList<QRect> &tiles) {
    // Starts a new row whenever the top edge changes, so the tiles must come row by row. Five
    // tiles in 1000x600 have the tops 0, 0, 0, 303, 303, which gives {3, 2}. An empty list gives
    // no rows.
    QList<int> rows;
    // No tile of a grid starting at 0 has this top, so the first tile opens a row before
    // `rows.last()` is used, which needs a non-empty list.
    int top = -1;
    for (const QRect &tile : tiles) {
        if (tile.top() != top) {
            rows.append(0);
            top = tile.top();
        }
        ++rows.last();
    }
    return rows;
}

} // namespace

TEST(GroupVideoGrid, ColumnsAndRowsForOneToEightTiles) {
    struct Case {
        int tiles;
        QList<int> portraitRows;
        QList<int> landscapeRows;
    };
    // Only the last row may be short. Three tiles stay in two columns even in landscape; the third
    // column comes with five tiles and the fourth with seven.
    const Case cases[] = {
        {1, {1}, {1}},
        {2, {1, 1}, {2}},
        {3, {2, 1}, {2, 1}},
        {4, {2, 2}, {2, 2}},
        {5, {2, 2, 1}, {3, 2}},
        {6, {2, 2, 2}, {3, 3}},
        {7, {2, 2, 2, 1}, {4, 3}},
        {8, {2, 2, 2, 2}, {4, 4}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rowsOf(groupGridTiles(QSize(600, 1000), c.tiles)), c.portraitRows) << c.tiles << " portrait";
        EXPECT_EQ(rowsOf(groupGridTiles(QSize(1000, 600), c.tiles)), c.landscapeRows) << c.tiles << " landscape";
        // A square window counts as landscape.
        EXPECT_EQ(rowsOf(groupGridTiles(QSize(800, 800), c.tiles)), c.landscapeRows) << c.tiles << " square";
        // Rows fill from the top, so the first row is as long as the grid has columns. The flag is
        // true for portrait.
        EXPECT_EQ(groupGridColumns(c.tiles, true), c.portraitRows.first()) << c.tiles;
        EXPECT_EQ(groupGridColumns(c.tiles, false), c.landscapeRows.first()) << c.tiles;
    }
}

TEST(GroupVideoGrid, TilesAreEqualSixApartAndAShortRowIsCentred) {
    // Five tiles in a landscape area: three, then two in the middle.
    const QList<QRect> tiles = groupGridTiles(QSize(1000, 600), 5);
    ASSERT_EQ(tiles.size(), 5);
    // Two gaps across and one down: 988 / 3 gives 329 and 594 / 2 gives 297. A full row is then
    // 999 wide, and the pixel left over does not move the first tile from 0.
    const QSize size((1000 - 2 * 6) / 3, (600 - 6) / 2);
    for (const QRect &tile : tiles)
        EXPECT_EQ(tile.size(), size) << "no tile is enlarged";
    EXPECT_EQ(tiles[0].topLeft(), QPoint(0, 0));
    // `right()` and `bottom()` name the last pixel inside a QRect, hence the extra 1: the second
    // tile starts at 335 and the first ends at 328, so 6 pixels lie between.
    EXPECT_EQ(tiles[1].left() - tiles[0].right() - 1, 6);
    EXPECT_EQ(tiles[3].top() - tiles[0].bottom() - 1, 6);
    // Two tiles and their gap take 664, which leaves 168 on either side.
    const int shortRow = 2 * size.width() + 6;
    EXPECT_EQ(tiles[3].left(), (1000 - shortRow) / 2);
    EXPECT_EQ(tiles[4].right() + 1 + tiles[3].left(), 1000) << "as much room on the right as on the left";

    // Portrait: two, two and one in the middle.
    const QList<QRect> tall = groupGridTiles(QSize(600, 1000), 5);
    // The tile is 297 wide, so 303 pixels are left over and the halving rounds down to 151.
    EXPECT_EQ(tall[4].left(), (600 - tall[4].width()) / 2) << "centred";

    // Alone in the call: one tile fills the grid.
    EXPECT_EQ(groupGridTiles(QSize(640, 480), 1), QList<QRect>{QRect(0, 0, 640, 480)});
    // No participants must give an empty list rather than a division by zero columns.
    EXPECT_TRUE(groupGridTiles(QSize(640, 480), 0).isEmpty());
}

TEST(GroupVideoGrid, TheAvatarRadiusFollowsTheShorterSideWithinItsBounds) {
    // The last case lies between the bounds: 30 is a fifth of 150. A fifth of 60 would be 12 and
    // of 400 would be 80, so these first two cases meet the lower bound of 18 and the upper bound
    // of 48.
    EXPECT_EQ(groupTileAvatarRadius(QSize(200, 60)), 18);
    EXPECT_EQ(groupTileAvatarRadius(QSize(400, 400)), 48);
    EXPECT_EQ(groupTileAvatarRadius(QSize(300, 150)), 30);
}

TEST(GroupVideoGrid, ATileStatusTellsTheLinkThenAPausedPicture) {
    struct Case {
        bool hasPeer;
        std::optional<CallLink> link;
        bool everConnected;
        bool camera;
        bool paused;
        std::optional<QString> expected;
    };
    // The link comes before the picture. A link that is not up reads as reconnecting if it was
    // connected before, and as connecting if it never was. With no value expected, the tile shows
    // no status at all.
    const Case cases[] = {
        {false, std::nullopt, false, false, false, QStringLiteral("call_connecting")},
        {true, CallLink::disconnected, true, true, false, QStringLiteral("call_reconnecting")},
        {true, CallLink::failed, false, false, false, QStringLiteral("call_connecting")},
        {true, CallLink::connected, true, true, true, QStringLiteral("call_video_paused")},
        // A camera that is off is no paused picture: the avatar alone.
        {true, CallLink::connected, true, false, true, std::nullopt},
        {true, CallLink::connected, true, true, false, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(groupTileStatusKey(c.hasPeer, c.link, c.everConnected, c.camera, c.paused), c.expected);
}

TEST(VideoPagePreview, SizeAndCornerPlacesKeepClearOfVisibleBars) {
    EXPECT_EQ(videoPreviewSize(QSize(1000, 600)), QSize(204, 153)) << "landscape: 0.34 of the shorter side, 4:3";
    // The width is rounded first, 117.6 to 118, and the height follows from the rounded width: 118
    // * 4 / 3 gives 157.
    EXPECT_EQ(videoPreviewSize(QSize(420, 800)), QSize(118, 157)) << "portrait: 0.28, 3:4";
    EXPECT_EQ(videoPreviewSize(QSize(200, 300)), QSize(96, 128)) << "at least 96 wide";
    EXPECT_EQ(videoPreviewSize(QSize(2000, 1400)), QSize(240, 180)) << "at most 240 wide";

    const QSize window(1000, 600);
    // With the bars visible, 112 pixels stay free at the bottom and 128 at the top; without them
    // it is 16 at each edge. The distance from the side is 16 either way.
    EXPECT_EQ(videoPreviewPlace(PreviewCorner::bottomRight, window, true), QPoint(1000 - 16 - 204, 600 - 112 - 153));
    EXPECT_EQ(videoPreviewPlace(PreviewCorner::bottomRight, window, false), QPoint(1000 - 16 - 204, 600 - 16 - 153));
    EXPECT_EQ(videoPreviewPlace(PreviewCorner::topLeft, window, true), QPoint(16, 128));
    EXPECT_EQ(videoPreviewPlace(PreviewCorner::topLeft, window, false), QPoint(16, 16));

    // Controls reaching higher than the bottom bar (pills above it) push a bottom corner up, 16 clear.
    struct Reach {
        int bottomControls;
        bool controlsVisible;
        PreviewCorner corner;
        int top;
    };
    // The room kept below the preview is the larger of 112 and the height of the controls plus 16:
    // 96 gives just 112, 97 gives 113 and 180 gives 196. The top corners do not depend on it.
    const Reach reaches[] = {
        {96, true, PreviewCorner::bottomRight, 600 - 112 - 153},  // within the 112: unchanged
        {97, true, PreviewCorner::bottomRight, 600 - 113 - 153},
        {180, true, PreviewCorner::bottomLeft, 600 - 196 - 153},
        {180, false, PreviewCorner::bottomLeft, 600 - 16 - 153},  // hidden controls take no room
        {180, true, PreviewCorner::topRight, 128},
    };
    for (const Reach &reach : reaches)
        EXPECT_EQ(videoPreviewPlace(reach.corner, window, reach.controlsVisible, reach.bottomControls).y(), reach.top)
            << reach.bottomControls << (reach.controlsVisible ? " visible" : " hidden");
}

TEST(VideoPagePreview, ADropSettlesInTheCornerOfItsCentre) {
    const QSize window(1000, 600);
    const QSize preview = videoPreviewSize(window);
    struct Drop {
        QPoint centre;
        PreviewCorner expected;
    };
    // The window divides at x = 500 and y = 300, and a centre exactly on a line belongs to the
    // right or the bottom.
    const Drop drops[] = {
        {{499, 450}, PreviewCorner::bottomLeft},  // just left of the centre line
        {{500, 450}, PreviewCorner::bottomRight}, // on it
        {{900, 299}, PreviewCorner::topRight},
        {{900, 300}, PreviewCorner::bottomRight},
        {{100, 100}, PreviewCorner::topLeft},
        // Dropped partly outside the window, it still finds its corner.
        {{-50, -40}, PreviewCorner::topLeft},
        {{1100, 700}, PreviewCorner::bottomRight},
    };
    for (const Drop &drop : drops) {
        // The 204x153 preview is halved in integers to 102 and 76, so the centre (500, 450) gives
        // the top left (398, 374). `QRect::center()` would report 499 for that x, so it does not
        // stand in for the centre of the table.
        const QRect dropped(QPoint(drop.centre.x() - preview.width() / 2, drop.centre.y() - preview.height() / 2),
                            preview);
        EXPECT_EQ(videoPreviewCorner(dropped, window), drop.expected)
            << drop.centre.x() << "," << drop.centre.y();
    }
}

TEST(VideoPageView, WhatTheMainAreaAndThePreviewShow) {
    using Picture = VideoPageView::Picture;
    struct Case {
        const char *name;
        VideoPageInput input;
        Picture main;
        Picture preview;
        bool controlsVisible;
    };
    const auto input = [](CallPhase phase, VideoState video, bool remote, bool local) {
        VideoPageInput in;
        in.phase = phase;
        in.video = video;
        in.peerSupportsVideo = true;
        in.hasRemote = remote;
        in.hasLocal = local;
        return in;
    };
    VideoPageInput swapped = input(CallPhase::active, VideoState::on, true, true);
    swapped.swapped = true;
    // The bars have timed out here too, yet they are expected to show: they may hide only over a
    // moving picture of the peer. The `hidden` case below differs just in the pause and does hide
    // them.
    VideoPageInput paused = input(CallPhase::active, VideoState::on, true, true);
    paused.peerVideoPaused = true;
    paused.controlsShown = false;
    VideoPageInput hidden = input(CallPhase::active, VideoState::on, true, true);
    hidden.controlsShown = false;
    VideoPageInput requesting = input(CallPhase::active, VideoState::requesting, false, true);
    requesting.controlsShown = false;
    // Until the peer's support is known, the own camera stays large. With support known and
    // otherwise equal input, the "peer camera off" case moves it to the preview and leaves the
    // main area to a placeholder.
    VideoPageInput unknownPeer = input(CallPhase::active, VideoState::on, false, true);
    unknownPeer.peerSupportsVideo.reset();
    const Case cases[] = {
        {"outgoing video call", input(CallPhase::outgoing, VideoState::on, false, true), Picture::local, Picture::none, true},
        {"the peer's picture arrived", input(CallPhase::active, VideoState::on, true, true), Picture::remote, Picture::local, true},
        {"swapped", swapped, Picture::local, Picture::remote, true},
        {"paused peer: placeholder, bars back", paused, Picture::none, Picture::local, true},
        {"bars hidden over the peer", hidden, Picture::remote, Picture::local, false},
        {"my request waits", requesting, Picture::local, Picture::none, true},
        {"peer's support not yet known", unknownPeer, Picture::local, Picture::none, true},
        {"peer camera off, mine on", input(CallPhase::active, VideoState::on, false, true), Picture::none, Picture::local, true},
        {"no camera at all", input(CallPhase::active, VideoState::on, false, false), Picture::none, Picture::none, true},
    };
    for (const Case &c : cases) {
        const VideoPageView view = videoPageView(c.input);
        EXPECT_EQ(view.main, c.main) << c.name;
        EXPECT_EQ(view.preview, c.preview) << c.name;
        EXPECT_EQ(view.controlsVisible, c.controlsVisible) << c.name;
    }
}

TEST(VideoPageView, ASlowPathIsOverThreeHundredMillisecondsWhileTheCallRuns) {
    VideoPageInput input;
    input.phase = CallPhase::active;
    input.video = VideoState::on;
    input.path = CallPath{CallPathKind::direct, QStringLiteral("udp"), 301};
    EXPECT_TRUE(videoPageView(input).slow);
    // The limit itself is not slow; only more than 300 is.
    input.path->rttMs = 300;
    EXPECT_FALSE(videoPageView(input).slow);
    input.path->rttMs = 420;
    // Recovering still counts as running, so 420 ms is slow here, while the same measure no longer
    // counts once the call has ended.
    input.phase = CallPhase::recovering;
    EXPECT_TRUE(videoPageView(input).slow);
    input.phase = CallPhase::ended;
    EXPECT_FALSE(videoPageView(input).slow);
}
