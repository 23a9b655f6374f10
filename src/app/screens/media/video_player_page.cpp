/*
 * Plays one video attachment on a black page inside the media frame. Loading asks the app state
 * for a source, opens a player on it, hands the player to the page and starts it; from then on the
 * player's reports drive the page. The buttons, slider, error view and the signal for the frame's
 * bars are all derived in one refresh step from the player, the error flag, the controls flag and
 * a running drag, so a change of these is followed by a refresh. The page may be closed during any
 * wait, so the coroutines hold a guarded pointer and check it before touching the page again.
 */
#include "screens/media/video_player_page.h"

#include "l10n/l10n.h"
#include "platform/video_posters.h"
#include "platform/video_sources.h"
#include "screens/media/attachment_actions.h"
#include "screens/media/media_frame.h"
#include "state/app_state.h"
#include "toolkit/fade.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "widgets/buttons.h"

#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcVideoPage, "velmora.screens.video")

constexpr auto controlsHideAfter = 3s;
constexpr int playButtonSize = 96;
const QColor videoScrim(0, 0, 0, 115);

// Lets a source go; a source that is already gone is fine, anything else is only logged.
void releaseQuietly(const QString &source) {
    if (source.isEmpty())
        return;
    try {
        releaseVideoSource(source);
    } catch (const std::exception &error) {
        qCWarning(lcVideoPage) << "video source not released:" << error.what();
    }
}

QLabel *videoTimeLabel(QWidget *parent, const QString &key) {
    auto *label = new QLabel(videoTimeText(0), parent);
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(12);
    // The hint picks another fixed-width font where the named one is not installed; equal digit
    // widths keep the time from jittering.
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    label->setFont(font);
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    return label;
}

} // namespace

// Negative times count as 0 and part seconds are cut off. 7384500 ms gives 7384 s: 2 hours, 123 %
// 60 = 3 minutes and 4 seconds, so "2:03:04".
QString videoTimeText(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString secondsText = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(secondsText);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secondsText);
}

bool videoAtEnd(const VideoPlayer::Status &status) {
    if (status.completed)
        return true;
    // An unknown duration of 0 must not count, or a player standing at 0 would be at its end. A 10
    // s video paused at 9.5 s starts over, at 9.4 s it goes on.
    return status.duration > 0ms && !status.playing && status.position >= status.duration - 500ms;
}

VideoPlayerPage::VideoPlayerPage(AppState &state, AttachmentRef attachment, const QLocale &language, QWidget *parent)
    : QWidget(parent), _state(state), _attachment(std::move(attachment)) {
    setLocale(language);
    setObjectName(QStringLiteral("video-player"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_attachment.name);
    const QLocale here = locale();

    _errorView = new QWidget(this);
    _errorView->setObjectName(QStringLiteral("video-error"));
    auto *column = new QVBoxLayout(_errorView);
    auto *icon = new QLabel(_errorView);
    icon->setPixmap(toolkit::icon(QStringLiteral("error_outline"), Qt::white, 40).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *text = new QLabel(l10n::tr(here, QStringLiteral("video_error")), _errorView);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QPalette white = text->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(white);
    column->addWidget(text);
    auto *retry = new KitButton(l10n::tr(here, QStringLiteral("retry")), KitButton::Style::outlined, _errorView);
    retry->setObjectName(QStringLiteral("video-retry"));
    retry->setAccent(Qt::white);
    connect(retry, &QAbstractButton::clicked, this, [this] { _retry(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    _errorView->hide();

    _play = new QToolButton(this);
    _play->setObjectName(QStringLiteral("video-play"));
    _play->setAutoRaise(true);
    _play->setIconSize(QSize(64, 64));
    _play->setFixedSize(playButtonSize, playButtonSize);
    _play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 115); border: none; border-radius: %1px; }")
                             .arg(playButtonSize / 2));
    connect(_play, &QToolButton::clicked, this, &VideoPlayerPage::togglePlay);

    _seekStrip = new QWidget(this);
    _seekStrip->setObjectName(QStringLiteral("video-seek-strip"));
    _seekStrip->setAutoFillBackground(true);
    QPalette scrim = _seekStrip->palette();
    scrim.setColor(QPalette::Window, videoScrim);
    _seekStrip->setPalette(scrim);
    auto *line = new QHBoxLayout(_seekStrip);
    line->setContentsMargins(12, 6, 12, 6);
    _position = videoTimeLabel(_seekStrip, QStringLiteral("video-position"));
    _slider = new QSlider(Qt::Horizontal, _seekStrip);
    _slider->setObjectName(QStringLiteral("video-seek"));
    _slider->setAccessibleName(l10n::tr(here, QStringLiteral("voice_position")));
    // The slider counts in milliseconds, so the keys step 5 s and a page is 10 s.
    _slider->setSingleStep(5000);
    _slider->setPageStep(10000);
    _duration = videoTimeLabel(_seekStrip, QStringLiteral("video-duration"));
    line->addWidget(_position);
    line->addWidget(_slider, 1);
    line->addWidget(_duration);
    // A drag moves the time on the left only; the video goes there when the thumb is let go. The keyboard's
    // steps seek at once.
    connect(_slider, &QSlider::sliderMoved, this, [this](int value) {
        _drag = value;
        _refresh();
    });
    connect(_slider, &QSlider::sliderReleased, this, [this] {
        // A thumb pressed and let go without moving leaves no drag value, so the slider's own is
        // taken. The drag is cleared before the seek, whose refresh would otherwise still show it
        // as the position.
        const qint64 target = _drag.value_or(_slider->value());
        _drag.reset();
        _seekTo(target);
    });
    connect(_slider, &QSlider::actionTriggered, this, [this](int action) {
        // Drags come as SliderMove and are left to the two handlers above, so a drag causes one
        // seek at its end and not one per movement.
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction || _slider->isSliderDown())
            return;
        // The position already holds the step; the value follows after this signal.
        _seekTo(_slider->sliderPosition());
    });
    // Needs all the widgets above, as it sets each from the state; with no player yet it hides the
    // controls.
    _refresh();
    _state.detach(_load(), "video player: ");
}

VideoPlayerPage::~VideoPlayerPage() {
    _hide.cancel();
    if (_controller) {
        // The callback goes first, so that disposing cannot report into a page being destroyed.
        // The source is released after the player that reads it.
        _controller->onChanged = nullptr;
        _controller->dispose();
    }
    releaseQuietly(_source);
}

bool VideoPlayerPage::chromeShown() const { return !_controller || _controlsShown; }

// Runs detached, from the constructor and again from a retry. State and attachment are copied up
// front because the page may be destroyed at any wait; what was opened must then be let go here,
// since no page is left to do it.
QCoro::Task<> VideoPlayerPage::_load() {
    QPointer<VideoPlayerPage> self(this);
    AppState *state = &_state;
    const AttachmentRef attachment = _attachment;
    QString source;
    std::unique_ptr<VideoPlayer> controller;
    try {
        AppState::UploadProgress onProgress = [self](double fraction) {
            if (self)
                self->_onProgress(fraction);
        };
        source = co_await state->openVideoSource(attachment, onProgress);
        if (!self) {
            releaseQuietly(source);
            co_return;
        }
        // Kept before the player opens, so that closing or failing during the wait below still
        // finds the source to release.
        self->_source = source;
        controller = videoController(source);
        co_await controller->initialize();
        // The player is still held only here, so it is disposed here. The page's destructor has
        // released the source already; a second release does no harm.
        if (!self) {
            controller->dispose();
            releaseQuietly(source);
            co_return;
        }
        controller->onChanged = [self] {
            if (self)
                self->_onTick();
        };
        const QSize size = controller->status().size;
        const bool sized = size.width() > 0 && size.height() > 0;
        // The attachment's own measures serve only when the player reports no size; 1920 x 1080
        // gives about 1.78.
        if (!sized && attachment.width > 0 && attachment.height > 0)
            self->_fallbackAspect = double(attachment.width) / double(attachment.height);
        VideoPlayer *player = controller.get();
        // From here the page owns the player and the local pointer is empty, so the handler below
        // disposes only a player that was not handed over.
        self->_controller = std::move(controller);
        self->_refresh();
        state->detach(self->_askPoster(source), "video poster: ");
        co_await player->play();
        if (!self)
            co_return;
        self->_scheduleHide();
    } catch (const std::exception &error) {
        qCWarning(lcVideoPage) << "video not played:" << error.what();
        if (controller)
            controller->dispose();
        if (self) {
            self->_fail();
        } else {
            releaseQuietly(source);
        }
    }
}

// Makes a poster from the source for either of two reasons: the attachment has no thumbnail and
// the state has no poster for it, or neither the player nor the attachment gave a size to draw by.
// Without a reason it ends before the costly step.
QCoro::Task<> VideoPlayerPage::_askPoster(QString source) {
    QPointer<VideoPlayerPage> self(this);
    AppState *state = &_state;
    const AttachmentRef attachment = _attachment;
    const bool aspectUnknown = !_fallbackAspect;
    bool needed = false;
    if (attachment.thumbnailId == 0)
        needed = !(co_await state->videoPoster(attachment));
    // Reads through the guarded pointer without a check, so callers test it first.
    const auto sizeMissing = [&self] {
        const QSize size = self->_controller ? self->_controller->status().size : QSize();
        return size.width() <= 0 || size.height() <= 0;
    };
    if (!needed && !(aspectUnknown && self && sizeMissing()))
        co_return;
    const std::optional<VideoPosterData> poster = co_await VideoPosters::instance().videoPosterFromSource(source);
    if (!poster)
        co_return;
    // Goes through the state, so the poster is kept even if the page was closed meanwhile.
    if (needed)
        state->keepVideoPoster(attachment, poster->jpeg);
    // Asked again because the player may have learned its size while the poster was being made.
    if (self && sizeMissing() && !self->_fallbackAspect && poster->width > 0 && poster->height > 0) {
        self->_fallbackAspect = double(poster->width) / double(poster->height);
        self->update();
    }
}

// The one way into the error state, for a failed load and for a failure during playback. The
// player goes before its source, and the source is cleared so that the destructor does not release
// it again. Without a player the refresh then shows the error view.
void VideoPlayerPage::_fail() {
    _hide.cancel();
    if (_controller) {
        _controller->onChanged = nullptr;
        _controller->dispose();
        _controller.reset();
    }
    releaseQuietly(_source);
    _source.clear();
    _error = true;
    _refresh();
}

void VideoPlayerPage::_retry() {
    _error = false;
    // The share of the failed attempt is dropped, so the ring runs without value until the new one
    // reports.
    _progress.reset();
    _refresh();
    _state.detach(_load(), "video player: ");
}

void VideoPlayerPage::_onProgress(double fraction) {
    // Repaints only when the whole percent changes: 0.421 and 0.429 both give 42. No value counts
    // as -1, so a first report of 0 is still painted.
    const auto percent = [](std::optional<double> value) { return value ? int(std::floor(*value * 100)) : -1; };
    const bool visible = percent(fraction) != percent(_progress);
    _progress = fraction;
    if (visible)
        update();
}

void VideoPlayerPage::_onTick() {
    if (_controller && _controller->status().failed) {
        // Not inside the player's own report: it goes with the failure.
        QMetaObject::invokeMethod(this, [this] {
            // Checked again because by the time the queued call runs, the player may have been
            // dropped or replaced.
            if (_controller && _controller->status().failed)
                _fail();
        }, Qt::QueuedConnection);
        return;
    }
    // At the end the controls come back, so that the play button is there to start over.
    if (_controller && _controller->status().completed && !_controlsShown)
        _setControlsShown(true);
    _refresh();
}

void VideoPlayerPage::togglePlay() {
    if (!_controller)
        return;
    if (_controller->status().playing) {
        _state.detach(_controller->pause(), "video pause: ");
        // While paused the controls stay, so a pending hide is dropped.
        _hide.cancel();
        _setControlsShown(true);
        return;
    }
    // Takes parameters instead of captures because the coroutine outlives this lambda object.
    // Starting over waits for the seek to 0 before playing.
    auto start = [](QPointer<VideoPlayerPage> self, VideoPlayer *player, bool fromStart) -> QCoro::Task<> {
        if (fromStart)
            co_await player->seek(0ms);
        if (!self)
            co_return;
        co_await player->play();
        if (self)
            self->_scheduleHide();
    };
    _state.detach(start(this, _controller.get(), videoAtEnd(_controller->status())), "video play: ");
}

void VideoPlayerPage::_seekTo(qint64 ms) {
    if (!_controller)
        return;
    _state.detach(_controller->seek(std::chrono::milliseconds(ms)), "video seek: ");
    _refresh();
    _scheduleHide();
}

void VideoPlayerPage::_toggleControls() {
    _setControlsShown(!_controlsShown);
    if (_controlsShown)
        _scheduleHide();
}

void VideoPlayerPage::_scheduleHide() {
    QPointer<VideoPlayerPage> self(this);
    // The conditions are read when the 3 s are over, not when they begin: a paused video or a held
    // slider keeps the controls. The thumb is checked as well as the drag value because holding it
    // still sets no value. Letting go seeks, which starts a new wait.
    _hide = _state.clock().singleShot(controlsHideAfter, [self] {
        if (self && self->_controller && self->_controller->status().playing && !self->_drag &&
            !self->_slider->isSliderDown())
            self->_setControlsShown(false);
    });
}

void VideoPlayerPage::_setControlsShown(bool shown) {
    if (_controlsShown == shown)
        return;
    _controlsShown = shown;
    _refresh();
}

// The player's size comes first, then the fallback from attachment or poster, and a square when
// nothing is known.
double VideoPlayerPage::_aspectOf() const {
    const QSize size = _controller ? _controller->status().size : QSize();
    if (size.width() > 0 && size.height() > 0)
        return double(size.width()) / size.height();
    return _fallbackAspect.value_or(1.0);
}

QRectF VideoPlayerPage::_videoRect() const {
    // The 1000 is arbitrary, as only the ratio counts. A 16:9 video in an 800 x 800 page becomes
    // 800 x 450, with 175 of black above and below.
    const QSizeF fitted = QSizeF(_aspectOf() * 1000, 1000).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoPlayerPage::_refresh() {
    const QLocale here = locale();
    _errorView->setVisible(!_controller && _error);
    const bool controls = _controller && _controlsShown;
    toolkit::motion::fadeVisible(_play, controls);
    toolkit::motion::fadeVisible(_seekStrip, controls);
    if (_controller) {
        const VideoPlayer::Status &status = _controller->status();
        const bool playing = status.playing;
        const QString key = playing ? QStringLiteral("pause") : QStringLiteral("play");
        _play->setIcon(toolkit::icon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"), Qt::white, 64));
        _play->setToolTip(l10n::tr(here, key));
        _play->setAccessibleName(l10n::tr(here, key));
        const qint64 total = std::max<qint64>(0, status.duration.count());
        // A running drag wins over the player's position, so the time on the left follows the
        // thumb.
        const qint64 value = std::clamp<qint64>(_drag.value_or(status.position.count()), 0, total);
        _slider->setEnabled(total > 0);
        // While the thumb is held the slider is left alone, or a report from the player would pull
        // it away from the pointer.
        if (!_slider->isSliderDown()) {
            const QSignalBlocker quiet(_slider);
            // Keeps a range of at least 1 while the duration is unknown; the slider is disabled
            // then.
            _slider->setRange(0, int(std::max<qint64>(total, 1)));
            _slider->setValue(int(value));
        }
        _position->setText(videoTimeText(value));
        _duration->setText(videoTimeText(total));
        _slider->setAccessibleDescription(_position->text() + QStringLiteral(" / ") + _duration->text());
    }
    _place();
    update();
    // Refreshes come with each player report, so the frame is told only when the answer differs
    // from the last one given.
    if (chromeShown() != _chromeTold) {
        _chromeTold = chromeShown();
        Q_EMIT chromeChanged();
    }
}

void VideoPlayerPage::_place() {
    // The error view is at least 320 wide so its text can wrap well, or as wide as a narrower
    // page.
    const QSize errorSize = _errorView->sizeHint().expandedTo(QSize(std::min(width(), 320), 0));
    _errorView->setGeometry(QRect(QPoint((width() - errorSize.width()) / 2, (height() - errorSize.height()) / 2), errorSize));
    _play->move((width() - _play->width()) / 2, (height() - _play->height()) / 2);
    const int strip = _seekStrip->sizeHint().height();
    _seekStrip->setGeometry(0, height() - strip, width(), strip);
}

void VideoPlayerPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void VideoPlayerPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_controller) {
        const QImage picture = _controller->frame();
        if (!picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(_videoRect(), picture);
        }
        return;
    }
    if (_error)
        return;
    // The ring shows the share prepared while one is known and below 1, else it runs without value.
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF ring(centre.x() - 20, centre.y() - 20, 40, 40);
    QPen pen(Qt::white, 3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // At 1 the source is prepared but the player may still be opening, so the ring runs on without
    // a value.
    const bool measured = _progress && *_progress < 1;
    if (measured)
        painter.drawArc(ring, 90 * 16, -int(std::clamp(*_progress, 0.0, 1.0) * 360 * 16));
    else
        painter.drawArc(ring, 90 * 16, -270 * 16);
    if (measured) {
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.drawText(QRectF(0, ring.bottom() + 12, width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("%1 %").arg(int(std::floor(*_progress * 100))));
    }
}

void VideoPlayerPage::mouseReleaseEvent(QMouseEvent *event) {
    // Clicks on the black bars or before a player exists are passed on to the parent.
    if (event->button() == Qt::LeftButton && _controller && _videoRect().contains(event->position())) {
        _toggleControls();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void VideoPlayerPage::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space) {
        togglePlay();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> showVideo(QWidget *context, AppState &state, AttachmentRef attachment, std::optional<Message> message) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return;
    MessageMediaFrame::Options options;
    options.locale = context->locale();
    options.title = attachment.name;
    if (message) {
        const SenderAndDate line = mediaSenderAndDate(context->locale(), state, *message);
        options.title = line.sender;
        options.subtitle = line.date;
        if (!message->isDeleted())
            options.caption = message->text;
    }
    options.message = message;
    AppState *owner = &state;
    QPointer<QWidget> guard(context);
    options.download = [guard, owner, attachment] {
        owner->detach(saveWithRunner(guard.data(), *owner, attachment), "video save: ");
    };
    // The page starts loading in its constructor, before it is shown.
    auto *page = new VideoPlayerPage(state, attachment, options.locale);
    options.space = [page] { page->togglePlay(); };
    auto *frame = new MessageMediaFrame(state, page, std::move(options));
    QObject::connect(page, &VideoPlayerPage::chromeChanged, frame, [frame, page] { frame->setChromeShown(page->chromeShown()); });
    const toolkit::OverlayHost::Options layer{toolkit::OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(frame, layer);
}
