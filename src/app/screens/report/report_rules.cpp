/*
 * Decides which messages may accompany a report and builds the request's JSON, with no widgets or
 * stored state. reportContext filters a conversation through reportable and cuts a window from the
 * result; the page shows that window and later passes it, or an empty list, to reportBody. Text
 * lengths are applied only in reportBody, so the preview works on uncut messages.
 */
#include "screens/report/report_rules.h"

#include <algorithm>

namespace {

constexpr int maxContext = 10;
constexpr int contextBefore = 5;
constexpr int contextAfter = 5;  // the end of the slice: 4 after the reported one
constexpr int maxComment = 1000;
constexpr int maxText = 4000;
constexpr int maxFiles = 10;
constexpr int maxFileName = 255;

// The first `limit` Unicode code points of the text; a surrogate pair is kept or dropped whole.
QString firstCodePoints(const QString &text, int limit) {
    int points = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (points == limit)
            return text.left(at);
        // A valid pair advances two units but counts as one point; a lone surrogate counts as one
        // by itself.
        if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            ++at;
        ++points;
    }
    return text;
}

} // namespace

bool reportable(const Message &message) {
    const bool readable = message.e2eeState == E2EEState::open || message.e2eeState == E2EEState::none;
    return message.id > 0 && !message.isSystem() && !message.isDeleted() && message.sendState == SendState::sent &&
           readable && (!message.text.isEmpty() || !message.attachments.isEmpty());
}

QList<Message> reportContext(const QList<Message> &messages, const std::optional<Message> &reported) {
    QList<Message> kept;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(kept), reportable);
    // With 23 kept messages this starts at index 13; with 4 the start is clamped to 0 and all are
    // returned.
    if (!reported)
        return kept.mid(std::max<qsizetype>(kept.size() - maxContext, 0));
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [id = reported->id](const Message &message) { return message.id == id; });
    // The reported message may not be loaded, or may have been filtered out; it then goes alone,
    // provided it passes the same test.
    if (found == kept.end())
        return reportable(*reported) ? QList<Message>{*reported} : QList<Message>{};
    const qsizetype at = found - kept.begin();
    const qsizetype from = std::max<qsizetype>(at - contextBefore, 0);
    // The end is exclusive. For index 12 of 20 the slice runs from 7 to 17, ten messages; for
    // index 2 it runs from 0 to 7, seven messages.
    const qsizetype to = std::min<qsizetype>(at + contextAfter, kept.size());
    return kept.mid(from, to - from);
}

Json reportBody(const QList<Message> &context, const QString &comment, std::optional<qint64> conversationId,
                const std::optional<Message> &reported, const QString &reason, qint64 userId) {
    Json body = Json::object();
    body["user_id"] = userId;
    // Absent ids leave their keys out, while "messages" is written even when empty.
    if (conversationId)
        body["conversation_id"] = *conversationId;
    if (reported)
        body["message_id"] = reported->id;
    body["reason"] = reason.toStdString();
    body["comment"] = firstCodePoints(comment.trimmed(), maxComment).toStdString();
    Json attached = Json::array();
    for (const Message &message : context) {
        Json item = Json::object();
        item["message_id"] = message.id;
        item["text"] = firstCodePoints(message.text, maxText).toStdString();
        if (!message.attachments.isEmpty()) {
            Json names = Json::array();
            for (const AttachmentRef &attachment : message.attachments.mid(0, maxFiles))
                names.push_back(firstCodePoints(attachment.name, maxFileName).toStdString());
            item["attachments"] = std::move(names);
        }
        attached.push_back(std::move(item));
    }
    body["messages"] = std::move(attached);
    return body;
}
