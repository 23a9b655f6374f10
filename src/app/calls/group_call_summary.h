#pragma once

#include "api/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

// The service's view of one running group call.
struct GroupCallSummary {
    QString id;  // never empty
    qint64 conversationId = 0;
    qint64 starterId = 0;  // 0 when the service did not say
    QList<qint64> participants;  // user ids, in the service's order
    bool video = false;  // started as a video call
    qint64 max = 8;  // the most participants that the service allows

    // None unless the value is an object with a non-empty text "id" and a
    // numeric "conversation_id". Numbers are truncated toward zero; elements
    // of "participants" that are not numbers are skipped; "video" is on only
    // for the JSON value true. A "starter_id" or "max" of another type than a
    // number raises FormatException.
    static std::optional<GroupCallSummary> fromJson(const Json &json);

    bool operator==(const GroupCallSummary &) const = default;
};
