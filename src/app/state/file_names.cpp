/*
 * Works out a media type from a file name, and a cleaned form of a name for saving. Both functions
 * look at the text alone and do not open a file.
 */
#include "state/file_names.h"

#include <QHash>

QString mimeFor(const QString &fileName) {
    // Built once, at the first call. Keys must be lower case and without the dot, because the
    // extension is looked up in that form.
    static const QHash<QString, QString> types{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},
        {QStringLiteral("opus"), QStringLiteral("audio/ogg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
    };
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts: "Photo.JPG" gives "jpg" and so image/jpeg, while "backup.tar.gz"
    // gives "gz", which is not in the table and falls to the default.
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

QString safeFileName(const QString &name) {
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(name.size());
    // Each refused character becomes one underscore instead of vanishing, so the parts of a name
    // stay apart: "a/b:c.txt" becomes "a_b_c.txt".
    for (const QChar c : name)
        safe.append(c.category() == QChar::Other_Control || refused.contains(c) ? QLatin1Char('_') : c);
    // Runs after the replacement: "../x" is ".._x" by now and ends as "_x".
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    // One loop for both characters, so mixed endings go too: "a. ." becomes "a".
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
        safe.chop(1);
    safe = safe.trimmed().left(200);
    // Tested last, since the trimming can use up the whole name, as it does with "...".
    return safe.isEmpty() ? QStringLiteral("file") : safe;
}
