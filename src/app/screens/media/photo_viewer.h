#pragma once

#include "api/message.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QMovie;
class QBuffer;

// A picture fitted whole into its area, which the reader zooms (up to 6 times the fitted size, with the wheel
// or the + and - keys) and moves while zoomed (dragging, or the arrow keys). A click that moves nothing is a tap.
class ZoomablePicture : public QWidget {
    Q_OBJECT
public:
    enum class Status { loading, failed, ready };

    explicit ZoomablePicture(QWidget *parent = nullptr);
    ~ZoomablePicture() override;

    void setFailed();
    // Decodes the bytes; an animated picture always animates here. Empty bytes keep the progress ring.
    void setBytes(const QByteArray &bytes);
    Status status() const { return _status; }
    qreal zoom() const { return _zoom; }
    void setZoom(qreal zoom);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF pictureRect() const;
    void clampPan();

    Status _status = Status::loading;
    QImage _image;
    QByteArray _bytes;
    QBuffer *_buffer = nullptr;
    QMovie *_movie = nullptr;
    qreal _zoom = 1;
    QPointF _pan;
    QPoint _pressAt;
    QPointF _panAtPress;
    bool _dragged = false;
};

// Opens a photo attachment over the whole window inside the media frame: the sender and date of its message,
// its caption, the reply bar and the message's actions. Ends when the page is closed.
QCoro::Task<> showPhotoAttachment(QWidget *context, AppState &state, AttachmentRef attachment,
                                  std::optional<Message> message);
// Opens a user's profile photo with the name as title; without caption, message or download.
QCoro::Task<> showProfilePhoto(QWidget *context, AppState &state, qint64 userId, qint64 avatarVersion,
                               std::optional<QString> name);
