/*
 * Sorts a conversation's attachments and links into the lists of its media screen and supplies the
 * small rules for showing them. The `ChatMedia` constructor does the work once: it filters the
 * messages, orders them, then fills the lists in a single pass, so each list inherits the message
 * order. Later changes to the messages need a new object.
 */
#include "state/chat_media.h"

#include "state/links.h"

#include <algorithm>

namespace {

constexpr qint64 largestPdf = 104857600;  // 100 MiB
constexpr qint64 largestPdfPreview = 8388608;  // 8 MiB

bool newerFirst(const Message &a, const Message &b) { return a.createdAt > b.createdAt; }

} // namespace

bool isInlineImage(const QString &mime) {
    return mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg") ||
           mime == QLatin1String("image/gif") || mime == QLatin1String("image/webp");
}

bool isPdf(const AttachmentRef &attachment) {
    return attachment.size <= largestPdf &&
           (attachment.mime == QLatin1String("application/pdf") ||
            attachment.name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive));
}

bool hasPdfPreviewSize(const AttachmentRef &attachment) {
    // The lower bound matters here because `isPdf` has none: a size of 0 passes there but gives no
    // preview.
    return isPdf(attachment) && attachment.size >= 1 && attachment.size <= largestPdfPreview;
}

QString fileExtensionLabel(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot + 1);
    // "archive.tar.gz" gives "GZ", while "notes." (nothing after the dot) and "data.sqlite" (six
    // characters) give an empty label.
    return extension.size() >= 1 && extension.size() <= 5 ? extension.toUpper() : QString();
}

ChatMedia::ChatMedia(const QList<Message> &messages, const QDateTime &now) {
    QList<Message> kept;
    // Messages whose id is 0 or negative are left out as well.
    for (const Message &message : messages)
        if (message.id > 0 && !message.isDeleted() && !message.isExpired(now))
            kept.append(message);
    // A stable sort keeps messages with equal times in the order they were passed in.
    std::stable_sort(kept.begin(), kept.end(), newerFirst);
    for (const Message &message : std::as_const(kept)) {
        const bool voice = message.kind == QLatin1String("voice");
        for (const AttachmentRef &attachment : message.attachments) {
            // Documents are the default, so a picture type outside the inline four, such as
            // "image/svg+xml", lands there, as does audio in a message that is not a voice
            // message. Audio in a voice message is skipped before both appends and so is missing
            // from `_visual` too.
            QList<MediaItem> *kind = &docs;
            if (isInlineImage(attachment.mime))
                kind = &photos;
            else if (attachment.mime.startsWith(QLatin1String("video/")))
                kind = &videos;
            else if (voice && attachment.mime.startsWith(QLatin1String("audio/")))
                continue;
            kind->append({message, attachment});
            _visual.append({message, attachment});
        }
        const QString text = message.text;
        // `end` is exclusive: a range from 4 to 10 takes six characters.
        for (const TextRange &range : findLinks(text))
            links.append({message, text.mid(range.start, range.end - range.start)});
    }
}

int monthsBefore(const QDateTime &date, const QDateTime &now) {
    const QDate then = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    // Days are ignored: 31 January to 1 February counts as 1. December 2024 to February 2025 gives
    // 12 + 2 - 12 = 2.
    return (today.year() - then.year()) * 12 + today.month() - then.month();
}

// Integer division gives 3 at 600, so the grid does not jump at the threshold; the fourth column
// comes at 640.
int mediaGridColumns(int width) { return width >= 600 ? width / 160 : 3; }

QString formatClip(qint64 durationMs) {
    // Part seconds are cut off, not rounded, and a negative length reads as 0.
    const qint64 seconds = std::max<qint64>(0, durationMs / 1000);
    const qint64 hours = seconds / 3600;
    const QString secondsText = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // 425000 ms is 425 s, shown as "7:05"; 3723000 ms is 3723 s, shown as "1:02:03". Minutes are
    // padded to two digits only behind an hour.
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(secondsText);
    return QStringLiteral("%1:%2:%3").arg(hours).arg((seconds / 60) % 60, 2, 10, QLatin1Char('0')).arg(secondsText);
}
