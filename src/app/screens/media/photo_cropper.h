#pragma once

#include "platform/outgoing_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>

// The picture drawn anew on white (transparent parts turn white), scaled to exactly 512 x 512 and written as a
// JPEG of quality 88 without the picture's metadata. Raises an ApiException "invalid_image" when the bytes are no
// picture, so that nothing undecodable is ever uploaded as a photo.
QByteArray toSquareJpeg(const QByteArray &bytes);

// The interactive cropper: the picture fitted into the area with a square crop area over it. Dragging a corner
// handle resizes the square (the opposite corner stays), dragging elsewhere moves the picture under it, and the
// wheel zooms by 0.05 a step (towards the user out, away in). The keyboard moves the picture with the arrows and
// zooms with + and -. Outside the square the picture is darkened; a circle marks what round avatars show.
class PhotoCropArea : public QWidget {
    Q_OBJECT
public:
    explicit PhotoCropArea(QWidget *parent = nullptr);

    // Decodes the bytes on a worker; a ring turns until then. `ready` tells the outcome.
    void setPicture(const QByteArray &bytes);
    bool decoding() const { return _decoding; }
    bool hasPicture() const { return !_picture.isNull(); }
    const QImage &picture() const { return _picture; }
    // The part of the picture, in its own pixels, that the square covers.
    QRect cropRect() const;
    qreal zoom() const { return _zoom; }
    // The square in the area's coordinates.
    QRectF square() const { return _square; }
    void setSquare(const QRectF &square);

Q_SIGNALS:
    void ready(bool decoded);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The picture's rectangle in the area at the current zoom and offset.
    QRectF pictureRect() const;
    qreal fittedScale() const;
    void setZoom(qreal zoom);
    void moveBy(QPointF delta);
    void keepSquareCovered();
    void resetSquare();
    int handleAt(QPointF point) const;
    QRectF handleBox(int corner) const;

    QImage _picture;
    bool _decoding = false;
    qreal _zoom = 1;
    QPointF _offset;   // of the picture's centre from the area's centre
    QRectF _square;
    int _dragging = -1; // the corner held (0..3), 4 for the picture, -1 for none
    QPointF _pressAt;
    QPointF _offsetAtPress;
    QRectF _squareAtPress;
};

// Lets the user pick a picture, cut a square out of it on the crop page, and answers it as the 512 x 512 JPEG
// "photo.jpg". None when nothing is picked, when `context` went away meanwhile, or when the crop page is left
// without saving. Raises when the cropped picture cannot be converted.
QCoro::Task<std::optional<OutgoingFile>> pickAndCropPhoto(QWidget *context);
// The crop page over the whole window: the cropped square's bytes (PNG), or none when left without saving.
QCoro::Task<std::optional<QByteArray>> cropPhoto(QWidget *context, QByteArray picture);
