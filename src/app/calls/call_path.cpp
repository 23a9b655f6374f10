/*
 * Classifies a route from the candidate types of its two ends: one relay end decides alone, while
 * local needs host at both.
 */
#include "calls/call_path.h"

CallPathKind CallPath::kindOf(const std::optional<QString> &localType, const std::optional<QString> &remoteType) {
    const QString relay = QStringLiteral("relay");
    const QString host = QStringLiteral("host");
    if (localType == relay || remoteType == relay)
        return CallPathKind::relay;
    if (localType == host && remoteType == host)
        return CallPathKind::local;
    return CallPathKind::direct;
}
