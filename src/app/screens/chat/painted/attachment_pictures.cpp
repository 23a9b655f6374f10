/*
 * Loads and decodes the pictures that chat bubbles draw, with one table for each use, keyed by
 * attachment id. The photo, poster and PDF requests pair a byte source with a decoder and hand
 * both to ask, which answers from the table or starts a coroutine. That coroutine fetches, decodes
 * on a worker thread, stores the result and emits ready, so a bubble paints what it has and asks
 * again on the signal. The coroutines share the _alive flag with the object because they can
 * outlive it.
 */
#include "screens/chat/painted/attachment_pictures.h"

#include "state/app_state.h"
#include "widgets/pdf_pages.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Bubbles show a PDF's first page at most 300 wide.
constexpr int bubblePageWidth = 300;

QImage decodeBubblePhoto(const QByteArray &bytes) { return QImage::fromData(bytes); }

} // namespace

AttachmentPictures::AttachmentPictures(AppState &state, QObject *parent)
    : QObject(parent), _state(state),
      _gifs([state = &state](const AttachmentRef &gif) { return state->attachmentBytes(gif.id, true); }) {
    // A video without a poster may get one kept by the video player: ask again after a change.
    connect(&state, &AppState::changed, this, [this] {
        // Entries still loading stay, so no second load starts beside a running one; failed
        // entries stay too.
        _posters.removeIf([](const QHash<qint64, Picture>::iterator entry) {
            return entry->status == Status::ready && entry->image.isNull();
        });
    });
}

// A suspended coroutine holds its own reference to the flag and reads it before it touches a table
// or emits.
AttachmentPictures::~AttachmentPictures() { *_alive = false; }

template <typename Decode>
AttachmentPictures::Picture AttachmentPictures::ask(QHash<qint64, Picture> &table, const AttachmentRef &attachment,
                                                    Fetch fetch, Decode decode) {
    const auto found = table.constFind(attachment.id);
    // A failure stays for the list's life; the conversation opened again asks again.
    if (found != table.constEnd())
        return *found;
    // The loading entry goes in before the coroutine starts: a repeated ask finds it, and a load
    // that ends at once overwrites it instead of being overwritten.
    table.insert(attachment.id, {});
    auto load = [](AttachmentPictures *self, std::shared_ptr<bool> alive, QHash<qint64, Picture> *table,
                   AttachmentRef attachment, Fetch fetch, Decode decode) -> QCoro::Task<> {
        Picture picture;
        try {
            const QByteArray bytes = co_await fetch(attachment);
            if (!*alive)
                co_return;
            // Empty bytes are no failure: the entry ends as ready with a null image.
            if (!bytes.isEmpty()) {
                auto decoding = QtConcurrent::run([decode, bytes] { return decode(bytes); });
                picture.image = co_await decoding;
            }
            picture.status = Status::ready;
        } catch (const std::exception &) {
            picture.status = Status::failed;
        }
        if (!*alive)
            co_return;
        table->insert(attachment.id, picture);
        Q_EMIT self->ready(attachment.id);
    };
    _state.detach(load(this, _alive, &table, attachment, std::move(fetch), decode), "attachment picture: ");
    return {};
}

AttachmentPictures::Picture AttachmentPictures::photo(const AttachmentRef &attachment) {
    AppState *state = &_state;
    return ask(_photos, attachment, [state](const AttachmentRef &photo) { return state->attachmentBytes(photo.id, true); },
               decodeBubblePhoto);
}

AttachmentPictures::Picture AttachmentPictures::poster(const AttachmentRef &attachment) {
    auto fetch = [](AppState *state, AttachmentRef video) -> QCoro::Task<QByteArray> {
        // A missing poster becomes empty bytes, which gives the ready entry without image that the
        // constructor's handler drops.
        const std::optional<QByteArray> bytes = co_await state->videoPoster(video);
        co_return bytes.value_or(QByteArray());
    };
    AppState *state = &_state;
    return ask(_posters, attachment, [state, fetch](const AttachmentRef &video) { return fetch(state, video); },
               decodeBubblePhoto);
}

AttachmentPictures::Picture AttachmentPictures::pdfPage(const AttachmentRef &attachment) {
    const QString source = QStringLiteral("thumb-%1").arg(attachment.id);
    AppState *state = &_state;
    return ask(_pages, attachment, [state](const AttachmentRef &document) { return state->documentBytes(document); },
               [source](const QByteArray &bytes) { return pdfFirstPage(bytes, source, bubblePageWidth, 96); });
}
