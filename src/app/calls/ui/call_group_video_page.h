#pragma once

#include "calls/ui/video_source.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class Avatar;
class CallService;
class QLabel;
class VideoRenderer;

// One participant's tile of the group video grid: the participant's
// picture covering the tile, else the avatar (dimmed while the connection
// is being made or the picture is paused, with that status under it when
// the tile is tall enough), and the name pill at the bottom.
class CallGroupTile : public QWidget {
    Q_OBJECT
public:
    struct Content {
        qint64 userId = 0;
        QString label;       // "You" for mine, else the member's name
        QString avatarName;  // the name the avatar shows
        bool muted = false;
        std::optional<QString> status;  // translated; others only
        VideoRenderer *video = nullptr;
        bool mirrored = false;

        bool operator==(const Content &) const = default;
    };

    explicit CallGroupTile(Content content, QWidget *parent = nullptr);

    const Content &content() const { return _content; }
    // Whether the status text is drawn (only in the avatar's place, in a tile at least 110 high).
    bool showsStatus() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeAvatar();

    Content _content;
    VideoSource _video{this};
    QPointer<Avatar> _avatar;
    QLabel *_statusLabel = nullptr;
    int _avatarRadius = 0;
};

// The grid of the group video page: equal tiles, rows from the top, each
// row centred, 6 px apart.
class CallGroupGrid : public QWidget {
    Q_OBJECT
public:
    explicit CallGroupGrid(const QList<CallGroupTile::Content> &tiles, QWidget *parent = nullptr);

    const QList<CallGroupTile::Content> &contents() const { return _contents; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<CallGroupTile::Content> _contents;
    QList<CallGroupTile *> _tiles;
};

// The full-window page of a group call while call video is on: the top bar
// (minimise, title and status, add people), the grid of every participant,
// the controller's notice and the controls. It keeps no state: the call
// page makes it anew at every change of the controller. Without an
// add-people action the add button is dimmed and does nothing.
class CallGroupVideoPage : public QWidget {
    Q_OBJECT
public:
    CallGroupVideoPage(CallService &calls, AppState &state, const QString &title, std::function<void()> onAddPeople,
                       QWidget *parent = nullptr);

    // The tiles of the call's participants, mine first.
    static QList<CallGroupTile::Content> tilesOf(const CallService &calls, const AppState &state, const QLocale &locale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *topBar(const QString &title);
    QWidget *controls();
    void refreshGrid();

    CallService &_calls;
    AppState &_state;
    std::function<void()> _onAddPeople;
    QPointer<CallGroupGrid> _grid;
    bool _gridPending = false;
};
