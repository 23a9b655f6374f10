/*
 * Matches paths against patterns segment by segment. One helper splits both sides at "/", the
 * pattern once in the constructor and the path at each match, so the two lists can be compared by
 * index.
 */
#include "route_pattern.h"

#include <QRegularExpression>
#include <QUrl>

namespace toolkit {
namespace {

QStringList segmentsOf(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

} // namespace

RoutePattern::RoutePattern(QString pattern) : _text(std::move(pattern)), _segments(segmentsOf(_text)) {}

std::optional<RouteParams> RoutePattern::match(const QString &path) const {
    // The split drops empty parts, so without this check "/c//info" would pass for "/c/info".
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QStringLiteral("//")))
        return std::nullopt;
    const QStringList parts = segmentsOf(path);
    if (parts.size() != _segments.size())
        return std::nullopt;
    RouteParams params;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &expected = _segments[i];
        // Decoding comes after the split, so "/c/a%2Fb" captures "a/b" as one segment.
        if (expected.startsWith(QLatin1Char(':')))
            params.insert(expected.mid(1), QUrl::fromPercentEncoding(parts[i].toUtf8()));
        else if (expected != parts[i])
            return std::nullopt;
    }
    return params;
}

QString pathOf(const QString &location) {
    const qsizetype end = location.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return end < 0 ? location : location.left(end);
}

} // namespace toolkit
