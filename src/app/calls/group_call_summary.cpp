/*
 * Builds the summary in two stages: the identifying members can refuse the whole value, while the
 * participants and the rest only fill in what is there.
 */
#include "calls/group_call_summary.h"

#include "api/json_read.h"

std::optional<GroupCallSummary> GroupCallSummary::fromJson(const Json &json) {
    if (!json.is_object())
        return std::nullopt;
    const auto id = textValue(member(json, "id"));
    const auto conversationId = truncatedInt(member(json, "conversation_id"));
    if (!id || id->isEmpty() || !conversationId)
        return std::nullopt;

    QList<qint64> participants;
    // A missing list, or one that is not an array, leaves the participants empty and the call
    // still counts; [7, "x", 8.9] gives 7 and 8.
    if (const Json *list = member(json, "participants"); list && list->is_array()) {
        for (const Json &element : *list) {
            if (const auto userId = truncatedInt(&element))
                participants.append(*userId);
        }
    }
    const JsonFields fields(json, "GroupCallSummary");
    return GroupCallSummary{
        .id = *id,
        .conversationId = *conversationId,
        .starterId = fields.lenientInt("starter_id", 0),
        .participants = participants,
        .video = isTrue(member(json, "video")),
        .max = fields.lenientInt("max", 8),
    };
}
