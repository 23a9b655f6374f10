#pragma once

#include "api/clock.h"
#include "calls/ui/call_video_layout.h"
#include "calls/ui/video_source.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class CallService;
class CallVideoPreview;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class VideoFrameView;

// The full-window page of a one-to-one call while its video is on or my
// request for video waits: the main picture (the peer, or my camera while
// the call is set up), the draggable preview of the other picture, and the
// top and bottom bars of controls, which fade out 8 s after the last use
// while the peer's picture shows and come back on a click or a key. A slow
// connection keeps its red pill visible while the bars are hidden. It reads
// the call controller at every change and acts only through it; leaving it
// leaves full screen.
class CallVideoPage : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Duration hideAfter{8'000};

    CallVideoPage(CallService &calls, AppState &state, QWidget *parent = nullptr);
    ~CallVideoPage() override;

    bool controlsVisible() const { return _view.controlsVisible; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    VideoPageView currentView() const;
    void onCallChanged();
    void followPath();
    void scheduleRefresh();
    void refresh();
    void showPictures();
    void buildControls();
    QWidget *topBar();
    QWidget *bottomBar();
    QWidget *placeholder();
    void placeLayers();
    // Shows or hides the bars, fading when asked.
    void applyControls(bool fade);
    void placePreview(bool glide);
    // How high the bottom bar and the pills above it reach.
    int bottomControlsHeight() const;
    void armHide();
    void touched(const std::function<void()> &action);
    void toggleControls();
    QString trKey(const char *key) const;

    CallService &_calls;
    AppState &_state;
    // The page's own state while it is shown.
    bool _controlsShown = true;
    bool _swapped = false;
    TimerHandle _hideTimer;
    PreviewCorner _corner = PreviewCorner::bottomRight;
    std::optional<QPoint> _dragAt;
    VideoPageView _view;

    VideoFrameView *_main;
    VideoSource _mainSource;
    QPointer<QWidget> _placeholder;
    CallVideoPreview *_preview;
    QPointer<QWidget> _slowPill;
    QWidget *_controls;
    QPointer<QWidget> _controlsContent;
    QPointer<QWidget> _bottomControls;
    QGraphicsOpacityEffect *_fadeEffect = nullptr;
    QPointer<QVariantAnimation> _fade;
    QPointer<QVariantAnimation> _glide;
    bool _controlsOnScreen = true;
    bool _refreshPending = false;
};
