#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace toolkit {

using RouteParams = QHash<QString, QString>;

// A path pattern such as "/c/:id/info": literal segments match themselves
// exactly, ":name" segments match any one non-empty segment and capture it
// (percent-decoded). A trailing "/" of the path is ignored.
class RoutePattern {
public:
    explicit RoutePattern(QString pattern);

    const QString &text() const { return _text; }
    std::optional<RouteParams> match(const QString &path) const;

private:
    QString _text;
    QStringList _segments;
};

// The path of a location, without its query or fragment.
QString pathOf(const QString &location);

} // namespace toolkit
