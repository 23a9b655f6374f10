#pragma once

#include "api/message.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

class QBuffer;
class QMovie;

// The moving GIFs of a conversation's bubbles: one movie per GIF, over its
// kept bytes, that runs only while its tile is drawn. A GIF that was not
// drawn for a few of its frames (scrolled away, or the setting turned off)
// pauses, and moves on from there once drawn again.
class BubbleGifs : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QByteArray>(const AttachmentRef &)>;

    explicit BubbleGifs(Fetch fetch, QObject *parent = nullptr);
    ~BubbleGifs() override;

    // The frame to draw now; null until the bytes are there or when they are
    // no animation. Counts as the GIF being drawn.
    QImage frame(const AttachmentRef &attachment);

    // Frames a GIF may move on without being drawn before it pauses.
    static constexpr int framesUnseen = 3;

Q_SIGNALS:
    // The GIF shows another frame: its tile is due a repaint.
    void frameChanged(qint64 attachmentId);

private:
    struct Gif;
    void start(qint64 attachmentId, const QByteArray &bytes);

    Fetch _fetch;
    QHash<qint64, std::shared_ptr<Gif>> _gifs;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
