/*
 * Shows a file before it is sent, either as a zoomable picture or as an icon with name and size,
 * plus a small tile for it. The constructor builds the widgets and starts a detached coroutine
 * that reads the bytes or the length. A picture is decoded on a worker thread, then handed to the
 * zoom view, and the loaded signal makes the tile repaint with the thumbnail. Zooming and panning
 * share one zoom factor and one offset, which is clamped after each change.
 */
#include "screens/chat/media_preview.h"

#include "api/detached.h"
#include "screens/auth/form_parts.h"
#include "state/app_state_logging.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/formatters.h"

#include <QCoroFuture>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int thumbnailWidth = 120;

// The picture and its strip version, decoded away from the event loop.
struct Decoded {
    QImage picture;
    QImage thumbnail;
};

Decoded decode(const QByteArray &bytes) {
    Decoded decoded;
    // Bytes that are no readable picture give a null image, and the thumbnail then stays null too.
    decoded.picture = QImage::fromData(bytes);
    if (!decoded.picture.isNull())
        decoded.thumbnail = decoded.picture.scaledToWidth(thumbnailWidth, Qt::SmoothTransformation);
    return decoded;
}

QLabel *whiteLabel(const QString &text, TextStyle style) {
    auto *label = new QLabel(text);
    // A file name with angle brackets must show as it is, not be read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::current().font(style));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(colours);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

ZoomView::ZoomView(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void ZoomView::setImage(QImage image) {
    _image = std::move(image);
    _zoom = 1;
    _offset = {};
    update();
}

QRectF ZoomView::fitted() const {
    if (_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSizeF size = QSizeF(_image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio) * _zoom;
    QRectF box(QPointF(), size);
    box.moveCenter(QRectF(rect()).center() + _offset);
    return box;
}

void ZoomView::keepInside() {
    // The zoomed picture never leaves a gap at an edge it could fill.
    const QSizeF size = fitted().size();
    // The slack is how far the centre may move: 600 px of picture in a 400 px view give 100 each
    // way. A picture narrower than the view gets 0 and stays centred.
    const qreal slackX = std::max<qreal>(0, (size.width() - width()) / 2);
    const qreal slackY = std::max<qreal>(0, (size.height() - height()) / 2);
    _offset = {std::clamp(_offset.x(), -slackX, slackX), std::clamp(_offset.y(), -slackY, slackY)};
}

void ZoomView::setZoom(qreal zoom, QPointF around) {
    zoom = std::clamp(zoom, qreal(1), largestZoom);
    // The centre as drawn now, needed while _zoom still holds the old factor. With the centre at
    // 200, the pointer at 300 and a zoom from 1 to 2, the offset changes by -100: a spot 100 right
    // of the centre lands 200 right of it, at 300 again.
    const QPointF centre = QRectF(rect()).center() + _offset;
    // The point under the pointer stays under it.
    _offset += (centre - around) * (zoom / _zoom - 1);
    _zoom = zoom;
    // Comes after the new zoom is stored, since the limits depend on it; near an edge the clamp
    // wins over the pointer's spot.
    keepInside();
    update();
}

void ZoomView::paintEvent(QPaintEvent *) {
    if (_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fitted(), _image);
}

void ZoomView::wheelEvent(QWheelEvent *event) {
    // A sideways scroll turns the page instead.
    if (std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y())) {
        event->ignore();
        return;
    }
    // One wheel notch is 120, so it zooms by 1.25; a notch back divides by the same, and finer
    // scrolls give fractions of a step.
    const qreal steps = event->angleDelta().y() / 120.0;
    setZoom(_zoom * std::pow(1.25, steps), event->position());
    event->accept();
}

void ZoomView::mousePressEvent(QMouseEvent *event) {
    // A picture at its fitted size pans nowhere: the drag is the page's, to turn it.
    if (_zoom <= 1) {
        event->ignore();
        return;
    }
    _dragFrom = event->position();
}

void ZoomView::mouseMoveEvent(QMouseEvent *event) {
    if (_zoom <= 1) {
        event->ignore();
        return;
    }
    _offset += event->position() - _dragFrom;
    _dragFrom = event->position();
    keepInside();
    update();
}

// Back at zoom 1 the clamp also clears the offset, as a fitted picture has no slack.
void ZoomView::mouseDoubleClickEvent(QMouseEvent *event) { setZoom(_zoom > 1 ? 1 : 2.5, event->position()); }

MediaPreview::MediaPreview(OutgoingFile file, Kind kind, QWidget *parent)
    : QWidget(parent), _file(std::move(file)), _kind(kind) {
    setAccessibleName(_file.name());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    if (_kind == Kind::image) {
        _zoomView = new ZoomView;
        _zoomView->setObjectName(QStringLiteral("send-media-picture"));
        _zoomView->setAccessibleName(_file.name());
        column->addWidget(_zoomView, 1);
        _ring = new ProgressRing(Qt::white, _zoomView);
        auto *ringBox = new QVBoxLayout(_zoomView);
        ringBox->addWidget(_ring, 0, Qt::AlignCenter);
        runDetached(loadPicture(), lcState(), "send media: picture: ");
        return;
    }
    column->addStretch();
    auto *icon = new QLabel;
    icon->setPixmap(toolkit::icon(this->icon(), Qt::white, 96).pixmap(96));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(16);
    column->addWidget(whiteLabel(_file.name(), TextStyle::titleMedium));
    auto *size = whiteLabel(QString(), TextStyle::bodyMedium);
    size->setObjectName(QStringLiteral("send-media-size"));
    column->addWidget(size);
    column->addStretch();
    runDetached(loadSize(size), lcState(), "send media: size: ");
}

QString MediaPreview::icon() const {
    return _kind == Kind::video ? QStringLiteral("videocam") : QStringLiteral("insert_drive_file");
}

QCoro::Task<> MediaPreview::loadPicture() {
    // The page can close during either wait, so this guard is tested after each before a member is
    // touched.
    const QPointer<MediaPreview> self(this);
    const QByteArray bytes = co_await _file.readAsBytes();
    if (!self)
        co_return;
    // The worker gets its own handle to the bytes and touches no widget.
    QFuture<Decoded> decoding = QtConcurrent::run(decode, bytes);
    Decoded decoded = co_await decoding;
    // A file that is not a picture after all keeps its ring: the send reports it.
    if (!self || decoded.picture.isNull())
        co_return;
    _ring->hide();
    _thumbnail = std::move(decoded.thumbnail);
    _zoomView->setImage(std::move(decoded.picture));
    // Sent last, because a listener reads the thumbnail just stored.
    Q_EMIT loaded();
}

QCoro::Task<> MediaPreview::loadSize(QLabel *size) {
    // Guards the label itself, which is deleted along with the preview that owns it.
    const QPointer<QLabel> shown(size);
    const qint64 length = co_await _file.length();
    if (shown)
        shown->setText(formatSize(shown->locale(), length));
}

// The tile keeps a plain pointer and reads the preview at each paint, so the preview must outlive
// it.
MediaThumb::MediaThumb(MediaPreview *preview, QWidget *parent) : QAbstractButton(parent), _preview(preview) {
    setObjectName(QStringLiteral("send-media-thumb"));
    setFixedSize(52, 52);
    setAccessibleName(preview->name());
    setToolTip(preview->name());
    setCursor(Qt::PointingHandCursor);
    connect(preview, &MediaPreview::loaded, this, qOverload<>(&QWidget::update));
}

void MediaThumb::setCurrent(bool current) {
    _current = current;
    update();
}

void MediaThumb::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 8, 8);
    painter.fillPath(rounded, QColor(255, 255, 255, 36));
    const QImage &picture = _preview->thumbnail();
    if (!picture.isNull()) {
        painter.save();
        painter.setClipPath(rounded);
        // A 120 by 60 thumbnail is drawn 98 by 49 to cover the 49 px tile; the clip cuts the
        // overhang on both sides.
        const QSizeF filled = QSizeF(picture.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
        QRectF box(QPointF(), filled);
        box.moveCenter(tile.center());
        painter.drawImage(box, picture);
        painter.restore();
    } else if (_preview->kind() != MediaPreview::Kind::image) {
        toolkit::paintIcon(painter, tile.adjusted(12, 12, -12, -12), _preview->icon(), Qt::white);
    }
    if (_current || hasFocus()) {
        painter.setPen(QPen(Qt::white, _current ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded);
    }
}
