/*
 * Holds one process-wide set of message ids: an id's presence means expanded, and toggle flips it.
 */
#include "screens/chat/painted/expanded_messages.h"

#include <QSet>

namespace expanded_messages {
namespace {

QSet<qint64> &expanded() {
    static QSet<qint64> ids;
    return ids;
}

}  // namespace

bool contains(qint64 messageId) { return expanded().contains(messageId); }

void toggle(qint64 messageId) {
    // QSet::remove returns false for an absent id, so only a collapsed message reaches the insert.
    if (!expanded().remove(messageId))
        expanded().insert(messageId);
}

}  // namespace expanded_messages
