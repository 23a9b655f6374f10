/*
 * Decides from facts gathered beforehand whether a message or a reaction raises a notification.
 * Each decision runs through its refusals first and reaches the shared style step when none
 * applies. Quiet hours refuse nothing here, they only mark the notice as quiet.
 */
#include "state/notify_decision.h"

#include "state/device_settings.h"

namespace {

// Being locked hides the text even when private previews are off.
NoticeStyle styleOf(const NoticeFacts &facts) { return {facts.privatePreviews || facts.locked, facts.quiet}; }

} // namespace

std::optional<NoticeStyle> messageNotice(const NoticeFacts &facts) {
    if (facts.muted || facts.notificationsOff)
        return std::nullopt;
    if (facts.conversationKind && *facts.conversationKind != u"system") {
        // A kind other than "group" or "system" follows the direct switch.
        const bool wanted = *facts.conversationKind == u"group" ? facts.groups : facts.direct;
        if (!wanted)
            return std::nullopt;
    }
    return styleOf(facts);
}

std::optional<NoticeStyle> reactionNotice(const NoticeFacts &facts, bool byOtherUser, bool onOwnMessage) {
    if (!byOtherUser || !onOwnMessage)
        return std::nullopt;
    if (facts.notificationsOff || !facts.reactions || facts.muted || !facts.conversationKind)
        return std::nullopt;
    return styleOf(facts);
}

bool quietNow(const DeviceSettings &settings, const QDateTime &now, const QTimeZone &zone) {
    return settings.quietAt(now.toTimeZone(zone).time());
}
