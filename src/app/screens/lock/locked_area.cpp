/*
 * Matches a page path against the lock state; "/c/12/media" asks about conversation 12, and an id
 * too large for qint64 counts as not locked.
 */
#include "screens/lock/locked_area.h"

#include "widgets/kit_state.h"

#include <QRegularExpression>

bool inLockedArea(const KitState *state, const QString &path) {
    if (path == u"/locked")
        return true;
    static const QRegularExpression conversation(QStringLiteral("^/c/(\\d+)"));
    const auto match = conversation.match(path);
    bool ok = false;
    const qint64 id = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    return ok && state && state->isLocked(id);
}
