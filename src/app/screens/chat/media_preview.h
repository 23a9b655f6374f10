#pragma once

#include "platform/outgoing_file.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QWidget>

class QLabel;

// A picture fitted into its box and centred, which the wheel zooms up to
// five times around the pointer and a drag moves while zoomed; a double
// click goes back to the fitted size, or zooms in.
class ZoomView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal largestZoom = 5;

    explicit ZoomView(QWidget *parent = nullptr);
    void setImage(QImage image);
    qreal zoom() const { return _zoom; }
    void setZoom(qreal zoom, QPointF around);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QRectF fitted() const;
    void keepInside();

    QImage _image;
    qreal _zoom = 1;
    // Where the zoomed picture's centre lies, relative to the box's centre.
    QPointF _offset;
    QPointF _dragFrom;
};

// One file of the send-media page, full size: a picture read once (a white
// ring while it loads, for as long as it cannot be read), or for any other
// file a large icon, its name and its size.
class MediaPreview : public QWidget {
    Q_OBJECT
public:
    enum class Kind { image, video, file };

    MediaPreview(OutgoingFile file, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return _kind; }
    const QString &name() const { return _file.name(); }
    // The picture made small for the strip, once read.
    const QImage &thumbnail() const { return _thumbnail; }
    ZoomView *zoomView() const { return _zoomView; }
    // The icon of a file that is not shown as a picture.
    QString icon() const;

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<> loadPicture();
    QCoro::Task<> loadSize(QLabel *size);

    OutgoingFile _file;
    Kind _kind;
    ZoomView *_zoomView = nullptr;
    QWidget *_ring = nullptr;
    QImage _thumbnail;
};

// A 52 by 52 rounded tile of the strip: the picture cut to fill, or the
// file's icon; framed in white while it is the file shown.
class MediaThumb : public QAbstractButton {
    Q_OBJECT
public:
    MediaThumb(MediaPreview *preview, QWidget *parent = nullptr);
    void setCurrent(bool current);
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MediaPreview *_preview;
    bool _current = false;
};
