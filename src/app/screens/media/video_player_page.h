#pragma once

#include "api/clock.h"
#include "api/message.h"
#include "platform/video_player.h"

#include <QCoroTask>
#include <QLocale>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class QLabel;
class QSlider;
class QToolButton;

// A playback time: "5:07" below an hour, "1:02:03" from an hour on.
QString videoTimeText(qint64 ms);
// Whether a new play starts over: the player reports completion, or it stands still within the last half second.
bool videoAtEnd(const VideoPlayer::Status &status);

// One video attachment played over the media frame: a progress ring while its source is prepared, then the
// picture with a play and pause button and a seek bar that hide after 3 s of playback, or the error with a retry.
// Closing the page lets the player and the source go, also when it is closed while they are still being made.
class VideoPlayerPage : public QWidget {
    Q_OBJECT
public:
    VideoPlayerPage(AppState &state, AttachmentRef attachment, const QLocale &language, QWidget *parent = nullptr);
    ~VideoPlayerPage() override;

    // What the frame's bars follow: shown while there is no player, else the controls.
    bool chromeShown() const;
    bool failed() const { return _error; }
    std::optional<double> progress() const { return _progress; }
    // The player once it opened; none while loading and after a failure.
    const VideoPlayer *player() const { return _controller.get(); }
    bool controlsShown() const { return _controlsShown; }
    // The loopback address or the temporary file played; empty while none is held.
    const QString &source() const { return _source; }

    void togglePlay();

Q_SIGNALS:
    void chromeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _askPoster(QString source);
    void _retry();
    void _fail();
    void _onProgress(double fraction);
    void _onTick();
    void _toggleControls();
    void _scheduleHide();
    void _setControlsShown(bool shown);
    void _seekTo(qint64 ms);
    double _aspectOf() const;
    QRectF _videoRect() const;
    void _refresh();
    void _place();

    AppState &_state;
    AttachmentRef _attachment;
    std::unique_ptr<VideoPlayer> _controller;
    std::optional<double> _fallbackAspect;
    QString _source;
    std::optional<double> _progress;
    bool _error = false;
    bool _controlsShown = true;
    bool _chromeTold = true;
    std::optional<qint64> _drag;
    TimerHandle _hide;

    QWidget *_errorView;
    QToolButton *_play;
    QWidget *_seekStrip;
    QLabel *_position;
    QSlider *_slider;
    QLabel *_duration;
};

// Pushes the video player over the whole window inside the media frame; ends when the page is closed.
QCoro::Task<> showVideo(QWidget *context, AppState &state, AttachmentRef attachment, std::optional<Message> message);
