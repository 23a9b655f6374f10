/*
 * Cuts a translated sentence into plain and link pieces, lower-cases a title for use inside it and
 * tests a window height against the text scale.
 */
#include "screens/terms/accept_sentence.h"

#include <QRegularExpression>

QList<AcceptPiece> acceptPieces(const QString &sentence) {
    static const QRegularExpression marker(QStringLiteral("\\{(terms|privacy)\\}"));
    QList<AcceptPiece> pieces;
    qsizetype at = 0;
    for (auto it = marker.globalMatch(sentence); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // No empty pieces are made: "{terms} and {privacy}." gives "terms", " and ", "privacy" and
        // ".", with nothing before the first marker.
        if (match.capturedStart() > at)
            pieces.append({sentence.mid(at, match.capturedStart() - at), false});
        pieces.append({match.captured(1), true});
        at = match.capturedEnd();
    }
    if (at < sentence.size())
        pieces.append({sentence.mid(at), false});
    return pieces;
}

QString acceptLinkText(const QString &title, const QString &language) {
    if (language == u"de" || title.isEmpty())
        return title;
    return title.left(1).toLower() + title.mid(1);
}

bool roomyHeight(int height, qreal textScale) { return textScale > 0 && height / textScale >= 560; }
