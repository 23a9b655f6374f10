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

AttachmentPictures::AttachmentPictures(AppState &state, QObject *parent) : QObject(parent), _state(state) {}

AttachmentPictures::~AttachmentPictures() { *_alive = false; }

template <typename Decode>
AttachmentPictures::Picture AttachmentPictures::ask(QHash<qint64, Picture> &table, const AttachmentRef &attachment,
                                                    bool document, Decode decode) {
    const auto found = table.constFind(attachment.id);
    // A failure stays for the list's life; the conversation opened again asks again.
    if (found != table.constEnd())
        return *found;
    table.insert(attachment.id, {});
    auto load = [](AttachmentPictures *self, std::shared_ptr<bool> alive, QHash<qint64, Picture> *table,
                   AttachmentRef attachment, bool document, Decode decode) -> QCoro::Task<> {
        Picture picture;
        try {
            QByteArray bytes;
            if (document)
                bytes = co_await self->_state.documentBytes(attachment);
            else
                bytes = co_await self->_state.attachmentBytes(attachment.id, true);
            if (!*alive)
                co_return;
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
    _state.detach(load(this, _alive, &table, attachment, document, decode), "attachment picture: ");
    return {};
}

AttachmentPictures::Picture AttachmentPictures::photo(const AttachmentRef &attachment) {
    return ask(_photos, attachment, false, decodeBubblePhoto);
}

AttachmentPictures::Picture AttachmentPictures::pdfPage(const AttachmentRef &attachment) {
    const QString source = QStringLiteral("thumb-%1").arg(attachment.id);
    return ask(_pages, attachment, true,
               [source](const QByteArray &bytes) { return pdfFirstPage(bytes, source, bubblePageWidth, 96); });
}
