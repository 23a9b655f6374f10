/*
 * Draws a one-to-one video call and runs its controls. currentView() turns the state of the
 * CallService and the page's own flags into a VideoPageView; refresh() stores it in _view, then
 * sets the pictures, rebuilds the bars and places the layers. Call changes come in through
 * onCallChanged() and are queued, so a control can finish its click before it is replaced. A timer
 * hides the bars over the other side's picture, and touched() restarts it after an action. The
 * swap, the corner and the drag position live in the page, outside the widgets that are rebuilt.
 */
#include "calls/ui/call_video_page.h"

#include "api/detached.h"
#include "calls/call_logging.h"
#include "calls/call_service.h"
#include "calls/ui/call_colors.h"
#include "calls/ui/call_path_details.h"
#include "calls/ui/call_video_actions.h"
#include "calls/ui/call_video_preview.h"
#include "l10n/l10n.h"
#include "platform/desktop_service.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/elided_label.h"
#include "widgets/held_button.h"
#include "widgets/level_tag.h"
#include "widgets/video_frame_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr auto fadeTime = 200ms;
constexpr auto glideTime = 220ms;
const QColor placeholderInk{0xC8, 0xC8, 0xD0};

bool callRunningOrSet(CallPhase phase) { return phase != CallPhase::idle && phase != CallPhase::ended; }

void detachVideoTask(QCoro::Task<> task, const char *prefix) { runDetached(std::move(task), lcCalls(), prefix); }

// A bar of the video page: translucent dark over the pictures; a click on
// it stays there (it does not show or hide the bars).
class CallVideoBarBackdrop : public QWidget {
public:
    explicit CallVideoBarBackdrop(QWidget *parent = nullptr) : QWidget(parent) {
        setAttribute(Qt::WA_NoMousePropagation);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), callColors::overVideo); }
};

} // namespace

CallVideoPage::CallVideoPage(CallService &calls, AppState &state, QWidget *parent)
    : QWidget(parent), _calls(calls), _state(state), _main(new VideoFrameView(this)), _mainSource(_main) {
    setObjectName(QStringLiteral("call-video-page"));
    // A promise to Qt that the page paints all of its area itself, so no background is drawn
    // first; paintEvent() keeps it by filling the page with black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    _main->setObjectName(QStringLiteral("call-video-main"));
    // Runs for a new frame of the main picture. Without a renderer an empty image goes to the
    // view, so no old frame is handed on.
    _mainSource.onFrame = [this] {
        _main->setFrame(_mainSource.renderer() ? _mainSource.renderer()->frame() : QImage());
        _main->setMirrored(_mainSource.mirrored());
    };
    _preview = new CallVideoPreview(this);
    _preview->hide();
    _preview->installEventFilter(this);
    connect(_preview, &QAbstractButton::clicked, this, [this] {
        _swapped = !_swapped;
        refresh();
    });
    connect(_preview, &CallVideoPreview::dragged, this, [this](QPoint topLeft) {
        // A glide still under way would pull the preview away from the pointer.
        if (_glide)
            _glide->stop();
        // While this is set, placePreview() leaves the position alone, so a refresh in the middle
        // of a drag does not move the preview.
        _dragAt = topLeft;
        _preview->move(topLeft);
    });
    connect(_preview, &CallVideoPreview::dropped, this, [this] {
        // The corner is chosen from where the preview was let go. The drag position must be
        // cleared before placePreview(), which would otherwise return early and leave the preview
        // there.
        _corner = videoPreviewCorner(_preview->geometry(), size());
        _dragAt.reset();
        placePreview(true);
    });
    _controls = new QWidget(this);
    _controls->setObjectName(QStringLiteral("call-video-controls"));
    auto *column = new QVBoxLayout(_controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&calls, &CallService::changed, this, &CallVideoPage::onCallChanged);
    connect(&calls, &CallService::pathChanged, this, &CallVideoPage::followPath);
    // Set before the first refresh(), which compares the visibility of the bars with it: they are
    // equal then, so the page opens without a fade.
    _view = currentView();
    refresh();
    armHide();
}

CallVideoPage::~CallVideoPage() {
    // The timer's callback uses the page, so it must not outlive it. Full screen belongs to the
    // call view and is left with it.
    _hideTimer.cancel();
    if (FullScreen::isOn())
        detachVideoTask(FullScreen::set(false), "call: full screen: ");
}

QString CallVideoPage::trKey(const char *key) const { return l10n::tr(locale(), QLatin1String(key)); }

// Computes a new view and leaves _view alone, so callers can compare what is drawn with what
// should be.
VideoPageView CallVideoPage::currentView() const {
    VideoPageInput input;
    input.phase = _calls.phase;
    input.video = _calls.video();
    input.peerSupportsVideo = _calls.peerHello;
    input.hasRemote = _calls.remoteView() != nullptr;
    input.peerVideoPaused = _calls.peerVideoPaused();
    input.hasLocal = _calls.localView() != nullptr;
    input.swapped = _swapped;
    input.controlsShown = _controlsShown;
    input.path = _calls.path;
    return videoPageView(input);
}

void CallVideoPage::onCallChanged() {
    // Without the other side's picture the bars show in any case. Setting the flag too keeps them
    // there when the picture comes back, instead of letting them vanish at that moment.
    if (!currentView().remoteShown && !_controlsShown)
        _controlsShown = true;
    // A timer that already runs is not restarted, so frequent call changes cannot keep the bars up
    // for ever.
    if (_controlsShown && !_hideTimer.active())
        armHide();
    scheduleRefresh();
}

void CallVideoPage::followPath() {
    // A path that turns slow or fast again shows or hides the pill over the
    // picture; any other measure changes the indicators only.
    if (currentView().slow != _view.slow) {
        scheduleRefresh();
        return;
    }
    if (!_calls.path)
        return;
    CallPathDetails::showPathIn(*this, *_calls.path);
}

void CallVideoPage::scheduleRefresh() {
    // Queued: a change can come from a click on a control that goes.
    if (std::exchange(_refreshPending, true))
        return;
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void CallVideoPage::refresh() {
    // Cleared at the start, so that a change made during this refresh can queue the next one.
    _refreshPending = false;
    // Once the call is gone there is nothing to draw from. The renderer is let go, and the rest of
    // the page stays as it is.
    if (!_calls.call) {
        _mainSource.set(nullptr, false);
        return;
    }
    // Taken before _view is replaced: a difference makes the bars fade and the preview glide.
    const bool wasVisible = _view.controlsVisible;
    _view = currentView();
    setAccessibleName(l10n::tr(locale(), QStringLiteral("call_banner_video"),
                               {{QStringLiteral("name"), _state.callTitle(*_calls.call)}}));
    _preview->setLabel(trKey("call_switch_view"));
    showPictures();
    buildControls();
    applyControls(wasVisible != _view.controlsVisible);
    // After the pictures and the bars, as both steps can make new widgets, which start on top of
    // the others and without a place. The preview comes last because a bottom corner depends on
    // the height of the new controls.
    placeLayers();
    placePreview(wasVisible != _view.controlsVisible);
}

void CallVideoPage::showPictures() {
    using Picture = VideoPageView::Picture;
    const auto renderer = [this](Picture picture) {
        return picture == Picture::local ? _calls.localView() : _calls.remoteView();
    };
    const bool mirrored = _calls.localMirrored();
    if (_view.main == Picture::none) {
        _mainSource.set(nullptr, false);
        _main->hide();
        // Made anew each time, since its lines depend on the phase and on whether the picture is
        // paused. The pointer is null when there is none, and deleting null does nothing.
        delete _placeholder.data();
        _placeholder = placeholder();
        _placeholder->show();
    } else {
        delete _placeholder.data();
        // Only the own picture can be mirrored; the other side's is shown as it comes, in
        // whichever of the two places it is.
        _mainSource.set(renderer(_view.main), _view.main == Picture::local && mirrored);
        _main->show();
    }
    _preview->setVisible(_view.preview != Picture::none);
    _preview->setSource(_view.preview == Picture::none ? nullptr : renderer(_view.preview),
                        _view.preview == Picture::local && mirrored);

    delete _slowPill.data();
    // Only while the bars are hidden, because the top bar has its own indicator of the path. A
    // slow view implies that a path exists, so reading it here needs no check.
    if (_view.slow && !_view.controlsVisible) {
        auto *pill = new CallPathDetails(*_calls.path, false, this);
        pill->setObjectName(QStringLiteral("call-slow-pill"));
        _slowPill = pill;
        pill->show();
    }
}

// Stands in for the main picture with the avatar and, where it helps, a line on why there is none.
// Needs a call to be set; the caller shows it and placeLayers() gives it its size.
QWidget *CallVideoPage::placeholder() {
    auto *room = new QWidget(this);
    room->setObjectName(QStringLiteral("call-video-placeholder"));
    room->setAttribute(Qt::WA_StyledBackground);
    room->setAutoFillBackground(true);
    QPalette colours = room->palette();
    colours.setColor(QPalette::Window, callColors::dark);
    room->setPalette(colours);
    auto *column = new QVBoxLayout(room);
    column->addStretch();
    AvatarSpec spec;
    spec.name = _state.callTitle(*_calls.call);
    spec.radius = 48;
    spec.userId = _calls.call->peerId;
    auto *avatar = new Avatar(spec, room);
    avatar->setFocusPolicy(Qt::NoFocus);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    const auto line = [&](const QString &key, const QString &icon) {
        auto *row = new QWidget(room);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        if (!icon.isEmpty()) {
            auto *mark = new QLabel(row);
            mark->setPixmap(toolkit::icon(icon, placeholderInk, 18).pixmap(18, 18));
            layout->addWidget(mark);
        }
        auto *text = makeVideoLabel(l10n::tr(locale(), key), placeholderInk, row);
        text->setObjectName(QStringLiteral("call-placeholder-") + key);
        text->setFont(Theme::current().font(TextStyle::bodyMedium));
        layout->addWidget(text);
        column->addWidget(row, 0, Qt::AlignHCenter);
    };
    const bool shown = callRunningOrSet(_calls.phase);
    // A paused picture explains itself first, with the weak network above it when the call is
    // stalled. The camera is called off only when nothing is being waited for and the call still
    // runs, so an ended call shows the avatar alone.
    if (_calls.peerVideoPaused()) {
        column->addSpacing(16);
        if (_calls.stalled)
            line(QStringLiteral("call_weak_network"), QStringLiteral("signal_wifi_off"));
        line(QStringLiteral("call_video_paused"), {});
    } else if (!_view.waiting && shown) {
        column->addSpacing(16);
        line(QStringLiteral("call_peer_camera_off"), QStringLiteral("videocam_off"));
    }
    column->addStretch();
    room->lower();
    return room;
}

void CallVideoPage::buildControls() {
    // A button held down would lose its click if made anew: the bars wait for its release.
    if (QAbstractButton *held = heldButton(_controlsContent)) {
        // A refresh can come several times while the button is held; the unique connection keeps
        // that to one refresh on release. It works with a member function, not with a lambda.
        connect(held, &QAbstractButton::released, this, &CallVideoPage::scheduleRefresh, Qt::UniqueConnection);
        return;
    }
    const QWidget *focused = QApplication::focusWidget();
    // The name outlives the rebuild, the widget does not. Focus outside the controls gives an
    // empty name and is not touched.
    const QString focusKey = focused && _controls->isAncestorOf(focused) ? focused->objectName() : QString();
    if (_controlsContent) {
        _controlsContent->hide();
        // Deleted later, as the rebuild may have been set off from within one of these controls.
        _controlsContent->deleteLater();
    }
    auto *content = new QWidget(_controls);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar());
    column->addStretch();
    // The pills and the bottom bar, one block that a bottom corner's preview keeps clear of.
    auto *bottom = new QWidget(content);
    auto *stack = new QVBoxLayout(bottom);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const auto pill = [&](const QString &text, const char *key) {
        auto *shown = new CallVideoPill(text, bottom);
        shown->setObjectName(QLatin1String(key));
        auto *row = new QHBoxLayout;
        row->setContentsMargins(24, 0, 24, 8);
        row->addWidget(shown);
        stack->addLayout(row);
    };
    if (_view.requesting)
        pill(l10n::tr(locale(), QStringLiteral("call_video_waiting"),
                      {{QStringLiteral("name"), _state.callTitle(*_calls.call)}}),
             "call-video-waiting");
    if (_calls.notice)
        pill(l10n::tr(locale(), *_calls.notice), "call-notice");
    stack->addSpacing(12);
    stack->addWidget(bottomBar());
    column->addWidget(bottom);
    _controls->layout()->addWidget(content);
    _controlsContent = content;
    // bottomControlsHeight() measures this block, so the pointer has to follow each rebuild.
    _bottomControls = bottom;
    content->show();
    if (!focusKey.isEmpty())
        if (auto *again = content->findChild<QWidget *>(focusKey))
            again->setFocus(Qt::OtherFocusReason);
}

QWidget *CallVideoPage::topBar() {
    auto *bar = new CallVideoBarBackdrop;
    bar->setObjectName(QStringLiteral("call-video-top"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const CallInfo &call = *_calls.call;
    const bool live = callRunningOrSet(_calls.phase);
    const auto slot = [&](QWidget *action) { row->addWidget(makeVideoSideSlot(action, bar)); };
    // An ended call has nothing to minimise, but the empty slot still takes its width and keeps
    // the title centred.
    slot(live ? makeVideoMinimize(_calls, trKey("call_minimize")) : nullptr);
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    auto *title = new NameWithTag(_state.callTitle(call), Theme::current().font(TextStyle::titleMedium), call.peerId, {}, 11);
    title->setObjectName(QStringLiteral("call-title"));
    if (auto *name = title->findChild<ElidedLabel *>())
        name->setColor(Qt::white);
    middle->addWidget(title, 0, Qt::AlignHCenter);
    middle->addWidget(makeVideoStatus(_calls, _state, locale(), bar));
    row->addLayout(middle, 1);
    if (live && FullScreen::available()) {
        // The icon and label are fixed when the bar is built, which is why a click also asks for a
        // refresh. The click itself reads the state again and so reverses what holds then.
        const bool on = FullScreen::isOn();
        auto *full = new CallIconAction(on ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"),
                                        trKey(on ? "call_exit_full_screen" : "call_full_screen"));
        full->setObjectName(QStringLiteral("call-full-screen"));
        connect(full, &QAbstractButton::clicked, this, [this] {
            touched([] { detachVideoTask(FullScreen::set(!FullScreen::isOn()), "call: full screen: "); });
            scheduleRefresh();
        });
        slot(full);
    } else {
        slot(nullptr);
    }
    column->addLayout(row);
    // Path measures are shown only while the call is connected or recovering; before and after
    // that a leftover path is ignored.
    if (_calls.path && (_calls.phase == CallPhase::active || _calls.phase == CallPhase::recovering))
        column->addWidget(new CallPathDetails(*_calls.path, true, bar), 0, Qt::AlignHCenter);
    return bar;
}

QWidget *CallVideoPage::bottomBar() {
    auto *bar = new CallVideoBarBackdrop;
    bar->setObjectName(QStringLiteral("call-video-bottom"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 16);
    // After the end an empty bar of fixed height remains, without buttons for a call that is over.
    if (_calls.phase == CallPhase::ended) {
        bar->setFixedHeight(96);
        return bar;
    }
    // Shared by both forms of the bar. It does not go through touched(), as hiding the bars no
    // longer matters once the call is being ended.
    const auto hangup = [this, bar] {
        auto *button = new CallIconAction(QStringLiteral("call_end"), trKey("call_hangup"), false, callColors::danger, bar);
        button->setObjectName(QStringLiteral("call-hangup"));
        connect(button, &QAbstractButton::clicked, this,
                [this] { detachVideoTask(_calls.hangup(), "call: hang up: "); });
        return button;
    };
    // While the other side is asked for video there are just two choices: take the request back or
    // hang up.
    if (_view.requesting) {
        row->addStretch();
        auto *cancel = new CallTextAction(trKey("call_video_cancel_request"), bar);
        cancel->setObjectName(QStringLiteral("call-video-cancel"));
        connect(cancel, &QAbstractButton::clicked, this, [this] { _calls.cancelVideoRequest(); });
        row->addWidget(cancel);
        row->addSpacing(16);
        row->addWidget(hangup());
        row->addStretch();
        return bar;
    }
    const auto action = [&](const char *key, const QString &icon, const char *label, bool active,
                            std::function<void()> run) {
        auto *button = new CallIconAction(icon, trKey(label), active, std::nullopt, bar);
        button->setObjectName(QLatin1String(key));
        // Running the action through touched() gives the user the full time again before the bars
        // hide.
        connect(button, &QAbstractButton::clicked, this, [this, run = std::move(run)] { touched(run); });
        // A stretch before each button, before the hang-up and after it spreads them evenly,
        // whether or not the camera switch is there.
        row->addStretch();
        row->addWidget(button);
    };
    const bool camera = _calls.camera;
    action("call-camera", camera ? QStringLiteral("videocam") : QStringLiteral("videocam_off"),
           camera ? "call_camera_disable" : "call_camera_enable", camera,
           [this] { detachVideoTask(_calls.toggleCamera(), "call: camera: "); });
    if (camera)
        action("call-switch-camera", QStringLiteral("cameraswitch"), "call_switch_camera", false,
               [this] { detachVideoTask(_calls.switchCamera(), "call: camera: "); });
    const bool muted = _calls.muted;
    action("call-mute", muted ? QStringLiteral("mic_off") : QStringLiteral("mic"), muted ? "call_unmute" : "call_mute",
           !muted, [this] { _calls.toggleMute(); });
    row->addStretch();
    row->addWidget(hangup());
    row->addStretch();
    return bar;
}

void CallVideoPage::applyControls(bool fade) {
    const bool visible = _view.controlsVisible;
    // Nothing to do when the bars are already as wanted. A fade still on record is the exception:
    // this call stops it and brings the bars to their final state or starts another.
    if (visible == _controlsOnScreen && !_fade)
        return;
    _controlsOnScreen = visible;
    // Hidden bars take no clicks and no keyboard focus.
    _controls->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    // Keys would otherwise go to a button that cannot be seen; with the focus on the page, the
    // next key brings the bars back.
    if (!visible && _controls->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    if (_fade)
        _fade->stop();
    if (!_fadeEffect) {
        _fadeEffect = new QGraphicsOpacityEffect(_controls);
        _controls->setGraphicsEffect(_fadeEffect);
    }
    const qreal from = _controls->isVisible() ? _fadeEffect->opacity() : 0.0;
    _fadeEffect->setOpacity(from);
    // Shown even when they are to be hidden, since a fade needs a visible widget; settle() sets
    // the final visibility.
    _controls->show();
    const auto settle = [this, visible] {
        // Without an effect the bars draw straight over the pictures.
        _controls->setVisible(visible);
        // Removing the effect also deletes it, so the pointer has to be cleared with it.
        _controls->setGraphicsEffect(nullptr);
        _fadeEffect = nullptr;
    };
    if (!fade) {
        settle();
        return;
    }
    _fade = toolkit::motion::animate(
        this, from, visible ? 1.0 : 0.0, fadeTime,
        [this](const QVariant &value) {
            if (_fadeEffect)
                _fadeEffect->setOpacity(value.toReal());
        });
    // There may be no animation to wait for, and then the final state is set at once.
    if (_fade)
        connect(_fade, &QVariantAnimation::finished, this, settle);
    else
        settle();
}

void CallVideoPage::placeLayers() {
    _main->setGeometry(rect());
    if (_placeholder)
        _placeholder->setGeometry(rect());
    _controls->setGeometry(rect());
    if (_slowPill) {
        const QSize hint = _slowPill->sizeHint();
        // Keeps 16 free on each side: in a page 300 wide, a pill that wants 400 gets 268 and
        // starts at 16.
        const int width = std::min(hint.width(), std::max(0, this->width() - 32));
        _slowPill->setGeometry((this->width() - width) / 2, 12, width, hint.height());
    }
    // Bottom to top: pictures, the slow pill, the preview, the bars.
    if (_placeholder)
        _placeholder->lower();
    // The order of these calls is the order of the layers: the widget lowered last lies at the
    // bottom, and the one raised last is on top.
    _main->lower();
    if (_slowPill)
        _slowPill->raise();
    _preview->raise();
    _controls->raise();
}

void CallVideoPage::placePreview(bool glide) {
    // Comes before the drag check, so a preview being dragged still follows the size of the
    // window.
    _preview->resize(videoPreviewSize(size()));
    if (_dragAt)
        return;
    const QPoint target = videoPreviewPlace(_corner, size(), _view.controlsVisible, bottomControlsHeight());
    if (_glide)
        _glide->stop();
    // A hidden preview jumps to its place, so it does not come into view gliding from an old
    // corner.
    if (!glide || !_preview->isVisible() || _preview->pos() == target) {
        _preview->move(target);
        return;
    }
    _glide = toolkit::motion::animate(
        _preview, _preview->pos(), target, glideTime, [this](const QVariant &value) { _preview->move(value.toPoint()); },
        QEasingCurve::OutCubic);
}

// The pills wrap their text, so the height depends on the width: a narrow window gives a taller
// block and moves a bottom preview further up.
int CallVideoPage::bottomControlsHeight() const {
    if (!_bottomControls)
        return 0;
    // From the hints: the block may not be laid out yet when its pills just changed.
    return _bottomControls->hasHeightForWidth() ? _bottomControls->heightForWidth(width())
                                                : _bottomControls->sizeHint().height();
}

void CallVideoPage::armHide() {
    // Cancelled before the checks, so at most one timer runs and none stays behind when the bars
    // should remain.
    _hideTimer.cancel();
    // Judged from _view, which touched() and toggleControls() renew just before they call this.
    if (!_view.remoteShown || _calls.video() != VideoState::on || !callRunningOrSet(_calls.phase))
        return;
    _hideTimer = _state.clock().singleShot(hideAfter, [this] {
        // Looked at again, as the other side's picture may have gone during the wait; the bars
        // then stay.
        _view = currentView();
        if (!_view.remoteShown)
            return;
        _controlsShown = false;
        refresh();
    });
}

void CallVideoPage::touched(const std::function<void()> &action) {
    // The action goes first, so the timer is decided on the state that it leaves behind.
    action();
    _view = currentView();
    armHide();
}

void CallVideoPage::toggleControls() {
    _controlsShown = !_controlsShown;
    _view = currentView();
    if (_controlsShown)
        armHide();
    refresh();
}

void CallVideoPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeLayers();
    // No glide here: the preview has to keep up with the window's edge while it is being resized.
    placePreview(false);
}

// A press that is not accepted goes on to the parent, and the page would then miss the release
// that toggles the bars.
void CallVideoPage::mousePressEvent(QMouseEvent *event) { event->accept(); }

void CallVideoPage::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // In the other cases the bars are shown whatever the flag says, so a click would change the
    // flag with nothing to see.
    if (_view.remoteShown && !_view.requesting)
        toggleControls();
}

void CallVideoPage::keyPressEvent(QKeyEvent *event) {
    // A key brings hidden bars back, as a click does.
    if (!_view.controlsVisible) {
        toggleControls();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CallVideoPage::eventFilter(QObject *watched, QEvent *event) {
    // The same on the focused preview: the first key shows the bars, it does not swap.
    if (watched == _preview && event->type() == QEvent::KeyPress && !_view.controlsVisible) {
        toggleControls();
        // Returning true keeps the key from the preview, a button that would take the space bar as
        // a click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CallVideoPage::changeEvent(QEvent *event) {
    // The texts are looked up when the widgets are built, so a new language needs a rebuild.
    if (event->type() == QEvent::LocaleChange)
        scheduleRefresh();
    QWidget::changeEvent(event);
}

void CallVideoPage::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), Qt::black); }
