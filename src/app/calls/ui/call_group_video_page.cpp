/*
 * Shows a group video call as a dark page with a top bar, a grid of tiles, an optional notice and
 * a row of controls. tilesOf turns the call and the application state into plain tile contents,
 * and refreshGrid compares them with what the grid was built from. On a difference the whole grid
 * is replaced; a tile takes its content at construction, and resizing only places its parts. The
 * constructor builds the bars from the call's state at that moment, while AppState::changed
 * refreshes the grid alone.
 */
#include "calls/ui/call_group_video_page.h"

#include "api/detached.h"
#include "calls/call_logging.h"
#include "calls/call_service.h"
#include "calls/group_peer.h"
#include "calls/ui/call_colors.h"
#include "calls/ui/call_video_actions.h"
#include "calls/ui/call_video_layout.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/elided_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::TextStyle;
using toolkit::Theme;

namespace {

const QColor groupPageBackground{0x0E, 0x0E, 0x12};
const QColor tileInk{0xDD, 0xDD, 0xE3};
constexpr qreal tileRadius = 12;
constexpr int statusMinHeight = 110;
constexpr int namePillHeight = 24;
constexpr int namePillMargin = 8;

// Lets a click handler start a task that it cannot await; the task runs under the calls logging
// category with the given prefix.
void detachGroupVideoTask(QCoro::Task<> task, const char *prefix) { runDetached(std::move(task), lcCalls(), prefix); }

} // namespace

CallGroupTile::CallGroupTile(Content content, QWidget *parent)
    : QWidget(parent), _content(std::move(content)) {
    setObjectName(QStringLiteral("call-tile-%1").arg(_content.userId));
    setAccessibleName(_content.label);
    // The description carries the status even where the tile shows none, either because video
    // fills it or because it is too low for the label.
    if (_content.status)
        setAccessibleDescription(*_content.status);
    _video.set(_content.video, _content.mirrored);
    if (!_content.video && _content.status) {
        _statusLabel = makeVideoLabel(*_content.status, tileInk, this);
        _statusLabel->setObjectName(QStringLiteral("call-tile-status"));
    }
}

// Below the minimum height the status gives way to the avatar: a tile 109 high centres the avatar
// alone, one 110 high makes room for both.
bool CallGroupTile::showsStatus() const { return _statusLabel && height() >= statusMinHeight; }

void CallGroupTile::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeAvatar();
}

// Creates the avatar on the first resize and keeps avatar and status centred as one block. A tile
// with video has neither, so there is nothing to place.
void CallGroupTile::placeAvatar() {
    if (_content.video)
        return;
    const int radius = groupTileAvatarRadius(size());
    // The radius goes in through the spec, so a changed radius means a new avatar. A resize that
    // leaves it the same only moves the existing one.
    if (radius != _avatarRadius || !_avatar) {
        delete _avatar.data();
        AvatarSpec spec;
        spec.name = _content.avatarName;
        spec.radius = radius;
        spec.userId = _content.userId;
        _avatar = new Avatar(spec, this);
        _avatar->setFocusPolicy(Qt::NoFocus);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (_content.status) {
            auto *dim = new QGraphicsOpacityEffect(_avatar);
            dim->setOpacity(0.5);
            _avatar->setGraphicsEffect(dim);
        }
        // A child created after its parent is already visible stays hidden until it is shown
        // explicitly, which is the case when a later resize replaces the avatar.
        _avatar->show();
        _avatarRadius = radius;
    }
    const QSize avatar = _avatar->sizeHint().expandedTo(QSize(2 * radius, 2 * radius));
    const bool status = showsStatus();
    const int statusHeight = status ? 8 + _statusLabel->sizeHint().height() : 0;
    // In a tile 200 high with an avatar of 80 and a label of 16, statusHeight is 24 and top is
    // (200 - 80 - 24) / 2 = 48. The label then starts at 136 and ends at 152, leaving the same 48
    // below it.
    const int top = (height() - avatar.height() - statusHeight) / 2;
    _avatar->setGeometry((width() - avatar.width()) / 2, top, avatar.width(), avatar.height());
    if (_statusLabel) {
        _statusLabel->setVisible(status);
        _statusLabel->setGeometry(8, top + avatar.height() + 8, std::max(0, width() - 16), _statusLabel->sizeHint().height());
    }
}

void CallGroupTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), tileRadius, tileRadius);
    painter.fillPath(shape, callColors::dark);
    // The clip keeps the video inside the rounded corners; the dark fill beneath stays visible
    // wherever no picture is drawn.
    painter.setClipPath(shape);
    _video.paint(painter, rect());

    // The name pill: the muted mark, then the label, as wide as they need.
    QFont font = Theme::current().font(TextStyle::bodySmall);
    const QFontMetrics metrics(font);
    const int mark = _content.muted ? 16 + 4 : 0;
    // The 20 is the pill's inner padding, 10 on each side. In a muted tile 200 wide, mark is 20
    // and room is 200 - 16 - 20 - 20 = 144. A label 60 wide gives a pill of 100, and its text
    // starts at 8 + 10 + 20 = 38 with exactly 60 left. On a very narrow tile room stops at 0
    // instead of going negative.
    const int room = std::max(0, width() - 2 * namePillMargin - 20 - mark);
    const QString label = metrics.elidedText(_content.label, Qt::ElideRight, room);
    const int pillWidth = std::min(width() - 2 * namePillMargin, 20 + mark + metrics.horizontalAdvance(label));
    const QRectF pill(namePillMargin, height() - namePillMargin - namePillHeight, pillWidth, namePillHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(callColors::overVideo);
    painter.drawRoundedRect(pill, namePillHeight / 2.0, namePillHeight / 2.0);
    qreal x = pill.left() + 10;
    if (_content.muted) {
        toolkit::paintIcon(painter, QRectF(x, pill.center().y() - 8, 16, 16), QStringLiteral("mic_off"), Qt::white);
        x += 20;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, pill.top(), pill.right() - x - 10, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

// Keeps the contents beside the tiles built from them, so that refreshGrid can tell whether a new
// grid is needed.
CallGroupGrid::CallGroupGrid(const QList<CallGroupTile::Content> &tiles, QWidget *parent)
    : QWidget(parent), _contents(tiles) {
    setObjectName(QStringLiteral("call-group-grid"));
    for (const CallGroupTile::Content &content : tiles)
        _tiles.append(new CallGroupTile(content, this));
}

void CallGroupGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QList<QRect> places = groupGridTiles(size(), int(_tiles.size()));
    // Bounded by both lists: should there be fewer places than tiles, the surplus tiles keep the
    // geometry they had.
    for (qsizetype i = 0; i < _tiles.size() && i < places.size(); ++i)
        _tiles[i]->setGeometry(places[i]);
}

// Gives the user's own tile first, then the other participants in the call's order, or an empty
// list without a call. It only reads its arguments, so the result can be compared with an earlier
// one.
QList<CallGroupTile::Content> CallGroupVideoPage::tilesOf(const CallService &calls, const AppState &state,
                                                          const QLocale &locale) {
    QList<CallGroupTile::Content> tiles;
    if (!calls.call)
        return tiles;
    const CallInfo &call = *calls.call;
    const QString you = l10n::tr(locale, QStringLiteral("call_group_you"));
    std::optional<qint64> me;
    if (state.me()) {
        me = state.me()->id;
        CallGroupTile::Content mine;
        mine.userId = *me;
        mine.label = you;
        mine.avatarName = state.me()->displayName.isEmpty() ? you : state.me()->displayName;
        mine.muted = calls.muted;
        mine.video = calls.localView();
        mine.mirrored = calls.localMirrored();
        tiles.append(mine);
    }
    for (const qint64 id : call.participants) {
        // The own id is skipped because its tile was added above. While `me` is empty the
        // comparison is false for every id, so all participants are listed as others.
        if (id == me)
            continue;
        const auto found = calls.peers().find(id);
        // A participant may be listed before having a peer entry. Such a tile is still made, and
        // the null peer is passed on as "not present" when the status is chosen.
        const GroupPeer *peer = found == calls.peers().end() ? nullptr : found->second.get();
        CallGroupTile::Content other;
        other.userId = id;
        other.label = state.memberName(call.conversationId, id);
        other.avatarName = other.label;
        other.muted = peer && peer->muted;
        if (const auto key = groupTileStatusKey(peer != nullptr, peer ? peer->link : std::nullopt,
                                                peer && peer->wasConnected, peer && peer->camera, peer && peer->paused))
            other.status = l10n::tr(locale, *key);
        other.video = calls.peerView(id);
        tiles.append(other);
    }
    return tiles;
}

CallGroupVideoPage::CallGroupVideoPage(CallService &calls, AppState &state, const QString &title,
                                       std::function<void()> onAddPeople, QWidget *parent)
    : QWidget(parent), _calls(calls), _state(state), _onAddPeople(std::move(onAddPeople)) {
    setObjectName(QStringLiteral("call-group-video"));
    // A screen reader tells the grid from the call page of a voice call.
    setAccessibleName(l10n::tr(locale(), QStringLiteral("call_banner_video"), {{QStringLiteral("name"), title}}));
    // Tells Qt not to erase the background first, which holds only as long as paintEvent fills the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(8);
    column->addWidget(topBar(title));
    // The top bar must already be in the column, since the first grid is inserted at index 1,
    // right under it. The notice and the controls are appended afterwards.
    refreshGrid();
    if (_calls.notice) {
        auto *notice = makeVideoLabel(l10n::tr(locale(), *_calls.notice), tileInk, this);
        notice->setObjectName(QStringLiteral("call-notice"));
        notice->setWordWrap(true);
        column->addWidget(notice);
    }
    column->addWidget(controls());
    // Names and my id come from the application state.
    connect(&state, &AppState::changed, this, [this] {
        // Merges bursts of changes: the first signal sets the flag and queues one refresh, and
        // further signals return here until it runs. Five changes in a row thus cost one
        // refreshGrid.
        if (std::exchange(_gridPending, true))
            return;
        QMetaObject::invokeMethod(this, [this] { refreshGrid(); }, Qt::QueuedConnection);
    });
}

void CallGroupVideoPage::refreshGrid() {
    // Cleared before the work, so that a change signalled from here on queues another refresh and
    // is not lost.
    _gridPending = false;
    const QList<CallGroupTile::Content> tiles = tilesOf(_calls, _state, locale());
    // The state changes far more often than the tiles: tiles made anew would
    // make a screen reader lose its place and tell of them again.
    if (_grid && _grid->contents() == tiles)
        return;
    auto *column = static_cast<QVBoxLayout *>(layout());
    auto *grid = new CallGroupGrid(tiles, this);
    if (_grid) {
        // replaceWidget puts the new grid in the old one's place and hands back the old layout
        // item, which the caller must delete. The old grid is still a child of the page and needs
        // its own delete.
        delete column->replaceWidget(_grid, grid);
        delete _grid.data();
    } else {
        column->insertWidget(1, grid, 1);
    }
    _grid = grid;
    // Needed when the page is already on screen, where a newly added child does not show by
    // itself.
    grid->show();
}

QWidget *CallGroupVideoPage::topBar(const QString &title) {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const bool live = _calls.phase != CallPhase::idle && _calls.phase != CallPhase::ended;
    const auto slot = [&](QWidget *action) { row->addWidget(makeVideoSideSlot(action, bar)); };
    const auto trKey = [this](const char *key) { return l10n::tr(locale(), QLatin1String(key)); };
    // A side slot is added on both sides even when the call is not live, then with a null action,
    // so the title keeps its place between them.
    slot(live ? makeVideoMinimize(_calls, trKey("call_minimize")) : nullptr);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    auto *name = new ElidedLabel(title, bar);
    name->setObjectName(QStringLiteral("call-title"));
    name->setFont(Theme::current().font(TextStyle::titleMedium));
    name->setColor(Qt::white);
    name->setAlignment(Qt::AlignCenter);
    middle->addWidget(name);
    middle->addWidget(makeVideoStatus(_calls, _state, locale(), bar));
    row->addLayout(middle, 1);
    if (live) {
        auto *add = new CallIconAction(QStringLiteral("person_add"), trKey("call_group_add"));
        add->setObjectName(QStringLiteral("call-group-add"));
        if (_onAddPeople) {
            connect(add, &QAbstractButton::clicked, this, [this] { _onAddPeople(); });
        } else {
            // Nobody can be added from here: dimmed, and unavailable to the
            // pointer, the keyboard and a screen reader alike.
            auto *dim = new QGraphicsOpacityEffect(add);
            dim->setOpacity(0.38);
            add->setGraphicsEffect(dim);
            add->setCursor(Qt::ArrowCursor);
            add->setEnabled(false);
        }
        slot(add);
    } else {
        slot(nullptr);
    }
    return bar;
}

QWidget *CallGroupVideoPage::controls() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("call-controls"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 4);
    if (_calls.phase == CallPhase::ended) {
        // The empty bar takes a button's side plus the 4 px margins above and below, so the grid
        // does not change height when the buttons go.
        bar->setFixedHeight(CallIconAction::side + 8);
        return bar;
    }
    const auto action = [&](const char *key, const QString &icon, const char *label, bool active,
                            std::optional<QColor> fill, std::function<void()> run) {
        auto *button = new CallIconAction(icon, l10n::tr(locale(), QLatin1String(label)), active, fill, bar);
        button->setObjectName(QLatin1String(key));
        connect(button, &QAbstractButton::clicked, this, std::move(run));
        // A stretch before each button and one after the last spread them evenly: three buttons
        // share four equal gaps, and four share five when the camera switch is present.
        row->addStretch();
        row->addWidget(button);
    };
    const bool camera = _calls.camera;
    // The icon shows the present state while the label names what a click will do: with the camera
    // on, the icon is "videocam" and the label is the one for disabling it.
    action("call-camera", camera ? QStringLiteral("videocam") : QStringLiteral("videocam_off"),
           camera ? "call_camera_disable" : "call_camera_enable", camera, std::nullopt,
           [this] { detachGroupVideoTask(_calls.toggleCamera(), "call: camera: "); });
    if (camera)
        action("call-switch-camera", QStringLiteral("cameraswitch"), "call_switch_camera", false, std::nullopt,
               [this] { detachGroupVideoTask(_calls.switchCamera(), "call: camera: "); });
    const bool muted = _calls.muted;
    // `active` means that the microphone is on, hence the negation. toggleMute is called directly,
    // whereas the camera and hang-up actions return tasks that have to be detached.
    action("call-mute", muted ? QStringLiteral("mic_off") : QStringLiteral("mic"), muted ? "call_unmute" : "call_mute",
           !muted, std::nullopt, [this] { _calls.toggleMute(); });
    action("call-hangup", QStringLiteral("call_end"), "call_hangup", false, callColors::danger,
           [this] { detachGroupVideoTask(_calls.hangup(), "call: hang up: "); });
    row->addStretch();
    return bar;
}

void CallGroupVideoPage::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), groupPageBackground); }
