/*
 * Shows one picture on a page over the window, with zoom, panning and tap. The two entry functions
 * fill the frame's options and wrap the fetch of the bytes in a callable; a shared helper builds
 * picture and frame, starts the fetch and then waits until the page closes. The bytes or a failure
 * reach the widget later and move its status on from loading. Zoom and pan are kept apart from the
 * image, and the drawn rectangle is worked out from them at each paint.
 */
#include "screens/media/photo_viewer.h"

#include "l10n/l10n.h"
#include "screens/media/attachment_actions.h"
#include "screens/media/media_frame.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal photoMaxZoom = 6;

using PhotoBytesRequest = std::function<QCoro::Task<QByteArray>()>;

// Shows the page and feeds its picture from the request.
QCoro::Task<> showPhotoViewerPage(QWidget *context, AppState &state, PhotoBytesRequest request, MessageMediaFrame::Options options) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return;
    auto *picture = new ZoomablePicture;
    auto *frame = new MessageMediaFrame(state, picture, std::move(options));
    QObject::connect(picture, &ZoomablePicture::tapped, frame, [frame] { frame->setChromeShown(!frame->chromeShown()); });
    // Picture and request are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures would stay in this lambda object, which is gone once the page
    // closes and this function ends.
    auto load = [](QPointer<ZoomablePicture> picture, PhotoBytesRequest request) -> QCoro::Task<> {
        QByteArray bytes;
        try {
            bytes = co_await request();
        } catch (const std::exception &) {
            if (picture)
                picture->setFailed();
            co_return;
        }
        if (picture)
            picture->setBytes(bytes);
    };
    // Runs beside the page instead of before it, so the page opens with its progress ring while
    // the bytes are fetched.
    state.detach(load(picture, std::move(request)), "photo viewer: ");
    const toolkit::OverlayHost::Options page{toolkit::OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(frame, page);
}

} // namespace

ZoomablePicture::ZoomablePicture(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("photo-view"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(l10n::tr(locale(), QStringLiteral("photo")));
}

ZoomablePicture::~ZoomablePicture() = default;

void ZoomablePicture::setFailed() {
    _status = Status::failed;
    update();
}

void ZoomablePicture::setBytes(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return;
    _bytes = bytes;
    delete _movie;
    delete _buffer;
    _movie = nullptr;
    // The buffer points at the member copy of the bytes, and a movie goes on reading through it,
    // so both must outlive the animation.
    _buffer = new QBuffer(&_bytes, this);
    _buffer->open(QIODevice::ReadOnly);
    QImageReader reader(_buffer);
    // A format that can animate but holds exactly one image, such as a GIF with one frame, takes
    // the still path.
    const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    _buffer->seek(0);
    if (animated) {
        auto *movie = new QMovie(_buffer, QByteArray(), this);
        // An animation runs whatever the bubble's setting.
        _movie = movie;
        connect(_movie, &QMovie::frameChanged, this, [this] {
            _image = _movie->currentImage();
            update();
        });
        _movie->start();
        _image = _movie->currentImage();
    } else {
        // The previous picture stays until the new one is decoded.
        if (QImage decoded = QImage::fromData(bytes); !decoded.isNull())
            _image = std::move(decoded);
    }
    // Judged by the picture held, not by this decode: still bytes that cannot be decoded count as
    // failed only when there is no earlier picture.
    _status = _image.isNull() ? Status::failed : Status::ready;
    update();
}

// Zooms about the middle of the widget, not the pointer. Zooming out narrows the room to move, so
// the pan is clamped again.
void ZoomablePicture::setZoom(qreal zoom) {
    _zoom = std::clamp<qreal>(zoom, 1, photoMaxZoom);
    clampPan();
    update();
}

QRectF ZoomablePicture::pictureRect() const {
    if (_image.isNull())
        return {};
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _zoom;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _pan;
    return QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

// Lets the picture move only as far as it overhangs the widget. A 4000 x 3000 image in an 800 x
// 800 widget fits as 800 x 600; at zoom 2 it is 1600 x 1200, so the pan may reach 400 sideways and
// 200 up or down. At zoom 1 both limits are 0, which centres it.
void ZoomablePicture::clampPan() {
    if (_image.isNull())
        return;
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _zoom;
    const qreal x = std::max<qreal>(0, (fitted.width() - width()) / 2);
    const qreal y = std::max<qreal>(0, (fitted.height() - height()) / 2);
    _pan = QPointF(std::clamp(_pan.x(), -x, x), std::clamp(_pan.y(), -y, y));
}

void ZoomablePicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (_status == Status::ready && !_image.isNull()) {
        painter.drawImage(pictureRect(), _image);
    } else if (_status == Status::failed) {
        toolkit::paintIcon(painter, QRectF(centre.x() - 32, centre.y() - 32, 64, 64), QStringLiteral("broken_image"),
                           QColor(255, 255, 255, 138));
    } else {
        QPen pen(Qt::white, 3);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawArc(QRectF(centre.x() - 18, centre.y() - 18, 36, 36), 90 * 16, -270 * 16);
    }
}

void ZoomablePicture::wheelEvent(QWheelEvent *event) {
    // A usual wheel notch reports 120, so one notch zooms by 1.25 and two by 1.5625; finer steps
    // of a touchpad give fractions of that.
    const qreal steps = event->angleDelta().y() / 120.0;
    setZoom(_zoom * std::pow(1.25, steps));
    event->accept();
}

void ZoomablePicture::mousePressEvent(QMouseEvent *event) {
    _pressAt = event->position().toPoint();
    _panAtPress = _pan;
    _dragged = false;
}

void ZoomablePicture::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint moved = event->position().toPoint() - _pressAt;
    // Small jitter still counts as a tap: a move of (3, 3) sums to 6 and passes, (4, 3) makes it a
    // drag.
    if (moved.manhattanLength() > 6)
        _dragged = true;
    if (_zoom > 1) {
        // Taken from the pan at the press, not added up per event, so the picture keeps to the
        // pointer after hitting a limit.
        _pan = _panAtPress + moved;
        clampPan();
        update();
    }
}

void ZoomablePicture::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !_dragged)
        Q_EMIT tapped();
}

void ZoomablePicture::keyPressEvent(QKeyEvent *event) {
    constexpr qreal step = 40;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(_zoom * 1.25);
        break;
    case Qt::Key_Minus:
        setZoom(_zoom / 1.25);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // The left arrow pushes the picture to the right, which brings its left part into view;
        // the others work alike.
        const QPointF delta(event->key() == Qt::Key_Left ? step : event->key() == Qt::Key_Right ? -step : 0,
                            event->key() == Qt::Key_Up ? step : event->key() == Qt::Key_Down ? -step : 0);
        _pan += delta;
        clampPan();
        update();
        break;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT tapped();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

QCoro::Task<> showPhotoAttachment(QWidget *context, AppState &state, AttachmentRef attachment,
                                  std::optional<Message> message) {
    MessageMediaFrame::Options options;
    options.locale = context->locale();
    if (message) {
        const SenderAndDate line = mediaSenderAndDate(context->locale(), state, *message);
        options.title = line.sender;
        options.subtitle = line.date;
        // The text of a deleted message is not shown as a caption.
        if (!message->isDeleted())
            options.caption = message->text;
    }
    options.message = message;
    // The download runs on a later click, when the context widget may be gone.
    QPointer<QWidget> guard(context);
    AppState *owner = &state;
    options.download = [guard, owner, attachment] {
        owner->detach(saveWithRunner(guard.data(), *owner, attachment), "photo save: ");
    };
    const qint64 id = attachment.id;
    PhotoBytesRequest request = [owner, id] { return owner->attachmentBytes(id, true); };
    co_await showPhotoViewerPage(context, state, std::move(request), std::move(options));
}

QCoro::Task<> showProfilePhoto(QWidget *context, AppState &state, qint64 userId, qint64 avatarVersion,
                               std::optional<QString> name) {
    MessageMediaFrame::Options options;
    options.locale = context->locale();
    options.title = name.value_or(QString());
    AppState *owner = &state;
    PhotoBytesRequest request = [owner, userId, avatarVersion] { return owner->avatarBytes(userId, avatarVersion); };
    co_await showPhotoViewerPage(context, state, std::move(request), std::move(options));
}
