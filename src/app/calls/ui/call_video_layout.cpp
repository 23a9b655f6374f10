/*
 * Decides what a video page shows and where, from plain values and without touching a widget.
 * videoPageView() turns the call's state into the pictures and flags of the one-to-one page. The
 * preview functions build on each other: the place is computed from the size, and a drop picks the
 * corner for the next place. The grid functions do the same for groups, with the column count as
 * the base of the tile rectangles.
 */
#include "calls/ui/call_video_layout.h"

#include "calls/ui/call_view_rules.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int previewMargin = 16;
constexpr int previewAboveBar = 112;
constexpr int previewBelowBar = 128;
constexpr int gridGap = 6;
} // namespace

// The order matters: waiting and remoteShown are settled first, as the later choices read them.
VideoPageView videoPageView(const VideoPageInput &input) {
    VideoPageView view;
    view.requesting = input.video == VideoState::requesting;
    // Video that is on still counts as waiting until the other side has told whether it supports
    // it.
    view.waiting = view.requesting || input.phase == CallPhase::outgoing || input.phase == CallPhase::connecting ||
                   (input.video == VideoState::on && !input.peerSupportsVideo.has_value());
    view.remoteShown = input.hasRemote && !input.peerVideoPaused;
    // The own picture fills the page while waiting with nothing else to show, or after a swap. If
    // the other side pauses, the swap has no effect: outside waiting, the main place turns to none
    // and the own picture returns to the preview.
    view.localInMain =
        input.hasLocal && ((view.waiting && !view.remoteShown) || (input.swapped && view.remoteShown));
    view.controlsVisible =
        input.controlsShown || !view.remoteShown || view.requesting || input.phase == CallPhase::ended;
    view.slow = (input.phase == CallPhase::active || input.phase == CallPhase::recovering) && input.path &&
                pathSlow(*input.path);
    using Picture = VideoPageView::Picture;
    if (view.localInMain) {
        view.main = Picture::local;
        view.preview = view.remoteShown ? Picture::remote : Picture::none;
    } else {
        view.main = view.remoteShown ? Picture::remote : Picture::none;
        view.preview = input.hasLocal ? Picture::local : Picture::none;
    }
    return view;
}

QSize videoPreviewSize(QSize window) {
    const bool landscape = window.width() > window.height();
    const int shorter = std::min(window.width(), window.height());
    // A window of 1280 x 720 gives 720 * 0.34 = 245, held to 240, and a height of 180. One of 400
    // x 800 gives 112 x 149. A square window counts as portrait.
    const int width = std::clamp(int(std::lround(shorter * (landscape ? 0.34 : 0.28))), 96, 240);
    const int height = int(std::lround(landscape ? width * 3.0 / 4.0 : width * 4.0 / 3.0));
    return {width, height};
}

QPoint videoPreviewPlace(PreviewCorner corner, QSize window, bool controlsVisible, int bottomControls) {
    const QSize size = videoPreviewSize(window);
    const bool right = corner == PreviewCorner::topRight || corner == PreviewCorner::bottomRight;
    const bool bottom = corner == PreviewCorner::bottomLeft || corner == PreviewCorner::bottomRight;
    const int left = right ? window.width() - previewMargin - size.width() : previewMargin;
    // With controls 150 high the distance is max(112, 150 + 16) = 166, so in 1280 x 720 the bottom
    // right preview lies at (1024, 374). Hidden controls leave just the margin.
    const int aboveBottom = controlsVisible ? std::max(previewAboveBar, bottomControls + previewMargin) : previewMargin;
    const int top = bottom ? window.height() - aboveBottom - size.height()
                           : (controlsVisible ? previewBelowBar : previewMargin);
    return {left, top};
}

// A centre exactly on a middle line goes to the right or to the bottom.
PreviewCorner videoPreviewCorner(QRect preview, QSize window) {
    const QPointF centre = QRectF(preview).center();
    const bool right = centre.x() >= window.width() / 2.0;
    const bool bottom = centre.y() >= window.height() / 2.0;
    if (bottom)
        return right ? PreviewCorner::bottomRight : PreviewCorner::bottomLeft;
    return right ? PreviewCorner::topRight : PreviewCorner::topLeft;
}

int groupGridColumns(int tiles, bool portrait) {
    if (tiles <= 1)
        return 1;
    if (portrait)
        return tiles <= 2 ? 1 : 2;
    if (tiles <= 4)
        return 2;
    return tiles <= 6 ? 3 : 4;
}

QList<QRect> groupGridTiles(QSize area, int tiles) {
    QList<QRect> placed;
    if (tiles <= 0 || area.isEmpty())
        return placed;
    const int columns = groupGridColumns(tiles, area.height() > area.width());
    // Rounds up, so a last row that is not full still counts. Five tiles in 1200 x 800 give 3
    // columns and (5 + 2) / 3 = 2 rows, with tiles of 396 x 397.
    const int rows = (tiles + columns - 1) / columns;
    const int width = std::max(0, (area.width() - gridGap * (columns - 1)) / columns);
    const int height = std::max(0, (area.height() - gridGap * (rows - 1)) / rows);
    for (int row = 0; row < rows; ++row) {
        const int inRow = std::min(columns, tiles - row * columns);
        const int rowWidth = inRow * width + gridGap * (inRow - 1);
        // Centres a short last row: two tiles of 396 and one gap take 798, so that row starts at
        // 201.
        const int left = (area.width() - rowWidth) / 2;
        for (int column = 0; column < inRow; ++column)
            placed.append(QRect(left + column * (width + gridGap), row * (height + gridGap), width, height));
    }
    return placed;
}

int groupTileAvatarRadius(QSize tile) {
    // A fifth of the shorter side, within 18 to 48: a tile of 200 x 150 gets 30.
    return std::clamp(int(std::lround(0.2 * std::min(tile.width(), tile.height()))), 18, 48);
}

std::optional<QString> groupTileStatusKey(bool hasPeer, std::optional<CallLink> link, bool everConnected, bool cameraOn,
                                          bool videoPaused) {
    // A trouble of the link goes before a paused picture, which is told only when there is none.
    if (auto key = participantLinkKey(hasPeer, link, everConnected))
        return key;
    if (cameraOn && videoPaused)
        return QStringLiteral("call_video_paused");
    return std::nullopt;
}
