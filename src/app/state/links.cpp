#include "state/links.h"

#include <QRegularExpression>

namespace {

bool isTrailingPunctuation(QChar unit) {
    return QStringView(u".,;:!?)]}»'\"").contains(unit);
}

bool startsWithWww(QStringView text) { return text.startsWith(u"www.", Qt::CaseInsensitive); }

}  // namespace

QList<TextRange> findLinks(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("(?:https?://|www\\.)[^\\s<>\"']+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<TextRange> links;
    for (auto matches = pattern.globalMatch(text); matches.hasNext();) {
        const auto match = matches.next();
        const qsizetype start = match.capturedStart();
        qsizetype end = match.capturedEnd();
        while (end > start && isTrailingPunctuation(text[end - 1]))
            --end;
        const qsizetype shortest = startsWithWww(match.capturedView()) ? 5 : 9;
        if (end - start >= shortest)
            links.append({start, end});
    }
    return links;
}

std::optional<QUrl> linkUri(const QString &link) {
    QString address;
    if (startsWithWww(link)) {
        address = QStringLiteral("https://") + link;
    } else {
        const qsizetype colon = link.indexOf(u':');
        if (colon < 0)
            return std::nullopt;
        address = link.left(colon).toLower() + link.mid(colon);
    }
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
