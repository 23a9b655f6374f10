#pragma once

#include "api/message.h"
#include "screens/chat/painted/bubble_gifs.h"

#include <QHash>
#include <QImage>
#include <QCoroTask>
#include <QObject>

#include <functional>

#include <memory>

class AppState;

// The pictures that a conversation's bubbles draw, decoded once per attachment on a worker thread: photos
// (from the memoised "keep" load that the photo viewer shares) and the first pages of cached PDFs. The first
// ask starts the load; `ready` tells when one ended, decoded or failed.
class AttachmentPictures : public QObject {
    Q_OBJECT
public:
    enum class Status { loading, ready, failed };
    struct Picture {
        Status status = Status::loading;
        QImage image;  // null while loading, after a failure, or for empty bytes
    };

    explicit AttachmentPictures(AppState &state, QObject *parent = nullptr);
    ~AttachmentPictures() override;

    Picture photo(const AttachmentRef &attachment);
    // Page 1 of a PDF drawn at no more than 96 dots per inch; a failed or empty document stays without image.
    Picture pdfPage(const AttachmentRef &attachment);
    // A video's poster: its poster attachment, else one this device made; asked again after a change of the
    // application state while there is none.
    Picture poster(const AttachmentRef &attachment);
    // The moving GIFs, over the same kept bytes as the photos.
    BubbleGifs &gifs() { return _gifs; }

Q_SIGNALS:
    void ready(qint64 attachmentId);

private:
    using Fetch = std::function<QCoro::Task<QByteArray>(const AttachmentRef &)>;
    template <typename Decode>
    Picture ask(QHash<qint64, Picture> &table, const AttachmentRef &attachment, Fetch fetch, Decode decode);

    AppState &_state;
    QHash<qint64, Picture> _photos;
    QHash<qint64, Picture> _pages;
    QHash<qint64, Picture> _posters;
    BubbleGifs _gifs;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
