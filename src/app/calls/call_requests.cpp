/*
 * Builds a call's service path from its kind and percent-encoded id.
 */
#include "calls/call_requests.h"

#include <QUrl>

QString callPath(bool group, const QString &id) {
    const QString base = group ? QStringLiteral("/api/group-calls/") : QStringLiteral("/api/calls/");
    return base + QString::fromLatin1(QUrl::toPercentEncoding(id));
}
