#pragma once

// The geometry and the choices of the video pages, as plain functions that
// tests reach without a display.

#include "calls/call_info.h"
#include "calls/call_path.h"

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// What the one-to-one video page shows for one state of the controller.
struct VideoPageInput {
    CallPhase phase = CallPhase::idle;
    VideoState video = VideoState::none;
    std::optional<bool> peerSupportsVideo;
    bool hasRemote = false;
    bool peerVideoPaused = false;
    bool hasLocal = false;
    bool swapped = false;
    bool controlsShown = true;
    std::optional<CallPath> path;
};

struct VideoPageView {
    enum class Picture { none, local, remote };
    bool requesting = false;
    bool waiting = false;
    bool remoteShown = false;
    bool localInMain = false;
    bool controlsVisible = true;
    bool slow = false;
    Picture main = Picture::none;  // none: the placeholder
    Picture preview = Picture::none;
    friend bool operator==(const VideoPageView &, const VideoPageView &) = default;
};
VideoPageView videoPageView(const VideoPageInput &input);

// The draggable preview of the other picture: its size, where each corner
// puts it, and the corner that a drop chooses. While the controls show, a
// bottom corner stays 112 above the window's bottom, and 16 clear of the
// controls when they reach higher (`bottomControls` high: the bottom bar with
// the pills above it).
enum class PreviewCorner { topLeft, topRight, bottomLeft, bottomRight };
QSize videoPreviewSize(QSize window);
QPoint videoPreviewPlace(PreviewCorner corner, QSize window, bool controlsVisible, int bottomControls = 0);
// The corner nearest to the preview's centre after a drop.
PreviewCorner videoPreviewCorner(QRect preview, QSize window);

// The group video grid: the columns for a number of tiles, every tile's
// rectangle in an area (rows from the top, each row centred), and the
// radius of a tile's avatar.
int groupGridColumns(int tiles, bool portrait);
QList<QRect> groupGridTiles(QSize area, int tiles);
int groupTileAvatarRadius(QSize tile);
// The status of another participant's tile; none while its link is
// connected and its picture not paused.
std::optional<QString> groupTileStatusKey(bool hasPeer, std::optional<CallLink> link, bool everConnected, bool cameraOn,
                                          bool videoPaused);
