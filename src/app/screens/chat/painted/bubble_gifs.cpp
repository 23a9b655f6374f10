/*
 * Fetches the bytes of a GIF the first time its tile asks for a frame, then plays them with a
 * QMovie whose current image later calls return. Each frame change counts up a counter that
 * drawing sets back to zero, so drawing is what keeps a movie running. The entry stays in the hash
 * whatever the fetch gives, so an attachment is fetched once.
 */
#include "screens/chat/painted/bubble_gifs.h"

#include "api/detached.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMovie>

namespace {
Q_LOGGING_CATEGORY(lcBubbleGifs, "velmora.screens.chat.gifs")
}

struct BubbleGifs::Gif {
    QByteArray bytes;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QMovie> movie;
    int unseen = 0;  // frames shown since it was last drawn

    ~Gif() {
        // The movie reads from the buffer: it goes first.
        movie.reset();
        buffer.reset();
    }
};

BubbleGifs::BubbleGifs(Fetch fetch, QObject *parent) : QObject(parent), _fetch(std::move(fetch)) {}

// A fetch may still be suspended here; its coroutine shares the flag, reads false and leaves the
// dead object alone.
BubbleGifs::~BubbleGifs() { *_alive = false; }

QImage BubbleGifs::frame(const AttachmentRef &attachment) {
    if (const auto found = _gifs.constFind(attachment.id); found != _gifs.constEnd()) {
        Gif &gif = **found;
        if (!gif.movie)
            return {};
        gif.unseen = 0;
        if (gif.movie->state() == QMovie::Paused)
            gif.movie->setPaused(false);
        return gif.movie->currentImage();
    }
    // Goes in before the fetch starts, so that repaints meanwhile find an entry without a movie
    // and do not fetch again.
    _gifs.insert(attachment.id, std::make_shared<Gif>());
    // Captures nothing: captures would live in the closure, which is gone when this function
    // returns, while parameters are copied into the coroutine frame.
    auto load = [](BubbleGifs *self, std::shared_ptr<bool> alive, Fetch fetch,
                   AttachmentRef attachment) -> QCoro::Task<> {
        QByteArray bytes;
        try {
            bytes = co_await fetch(attachment);
        } catch (const std::exception &) {
            // The tile shows the still picture, or its failure, as before.
        }
        if (*alive)
            self->start(attachment.id, bytes);
    };
    runDetached(load(this, _alive, _fetch, attachment), lcBubbleGifs(), "bubble gif: ");
    return {};
}

void BubbleGifs::start(qint64 attachmentId, const QByteArray &bytes) {
    const auto found = _gifs.constFind(attachmentId);
    if (found == _gifs.constEnd())
        return;
    Gif &gif = **found;
    gif.bytes = bytes;
    gif.buffer = std::make_unique<QBuffer>(&gif.bytes);
    gif.buffer->open(QIODevice::ReadOnly);
    {
        QImageReader reader(gif.buffer.get());
        if (!reader.supportsAnimation() || reader.imageCount() == 1)
            return;  // a single picture: the still tile is all there is
    }
    // The reader may have moved the shared buffer on; the movie has to read from the start.
    gif.buffer->seek(0);
    gif.movie = std::make_unique<QMovie>(gif.buffer.get(), QByteArray());
    connect(gif.movie.get(), &QMovie::frameChanged, this, [this, attachmentId] {
        const auto entry = _gifs.constFind(attachmentId);
        if (entry == _gifs.constEnd())
            return;
        Gif &moving = **entry;
        // The fourth change since the last draw pauses the movie and sends no signal.
        if (++moving.unseen > framesUnseen) {
            moving.movie->setPaused(true);
            return;
        }
        Q_EMIT frameChanged(attachmentId);
    });
    gif.movie->start();
    Q_EMIT frameChanged(attachmentId);
}
