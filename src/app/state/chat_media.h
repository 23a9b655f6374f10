#pragma once

#include "api/message.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The attachments of a conversation that its media screen lists, and the rules
// that decide how an attachment is shown (picture, PDF, file).

// Exactly "image/png", "image/jpeg", "image/gif" and "image/webp" are shown as pictures.
bool isInlineImage(const QString &mime);
// Shown as a PDF: at most 100 MiB, and the type "application/pdf" or a name ending in ".pdf" in any case.
bool isPdf(const AttachmentRef &attachment);
// A PDF small enough (1 byte to 8 MiB) for its first page to be drawn as a preview.
bool hasPdfPreviewSize(const AttachmentRef &attachment);
// The extension shown under a document's icon: the text after the last dot, upper-cased, when it is 1 to 5
// characters long; empty otherwise.
QString fileExtensionLabel(const QString &name);

using MediaItem = QPair<Message, AttachmentRef>;
using LinkItem = QPair<Message, QString>;

enum class MediaFilter { all, photos, videos, docs, links };

// A conversation's photos, videos, documents (voice recordings aside) and links, newest message first, from
// its stored messages that are neither deleted nor expired at `now`.
struct ChatMedia {
    ChatMedia(const QList<Message> &messages, const QDateTime &now);

    QList<MediaItem> photos;
    QList<MediaItem> videos;
    QList<MediaItem> docs;
    QList<LinkItem> links;

    // Photos, videos and documents together, newest message first, each message's in its own order.
    const QList<MediaItem> &visual() const { return _visual; }
    bool isEmpty() const { return photos.isEmpty() && videos.isEmpty() && docs.isEmpty() && links.isEmpty(); }

private:
    QList<MediaItem> _visual;
};

// How many whole months lie between the month of `date` and that of `now` (both in local time); 0 or less for
// this month and the future.
int monthsBefore(const QDateTime &date, const QDateTime &now);

// The items in order, cut into runs of one month section each: a new run starts whenever an item's month label
// differs from the previous item's.
template <typename Item, typename Label>
QList<QList<Item>> byMonth(const QList<Item> &items, Label label) {
    QList<QList<Item>> sections;
    QString last;
    for (const Item &item : items) {
        const QString now = label(item);
        if (sections.isEmpty() || now != last)
            sections.append(QList<Item>());
        sections.last().append(item);
        last = now;
    }
    return sections;
}

// The columns of the media grid: floor(width / 160) from 600 px on, else 3.
int mediaGridColumns(int width);
// A video's length: "7:05" below an hour, "1:02:03" from an hour on.
QString formatClip(qint64 durationMs);
