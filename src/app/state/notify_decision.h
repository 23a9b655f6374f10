#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

class DeviceSettings;

// What decides whether a new message or a reaction raises a desktop
// notification, gathered from the preferences, the device settings and the
// conversation.
struct NoticeFacts {
    // "notif_off" and "notif_private".
    bool notificationsOff = false;
    bool privatePreviews = false;
    // The device settings "notify_direct", "notify_groups" and "notify_reactions".
    bool direct = true;
    bool groups = true;
    bool reactions = true;
    // The conversation's kind; none when the state does not hold it.
    std::optional<QString> conversationKind;
    bool muted = false;
    bool locked = false;
    // The current local time falls in the quiet hours.
    bool quiet = false;
};

// How a notification that is due is shown.
struct NoticeStyle {
    // Neither names nor content.
    bool privateText = false;
    // Without sound.
    bool quiet = false;
    bool operator==(const NoticeStyle &) const = default;
};

// A new message from someone else: none when no notification is due. A
// conversation that the state does not hold yet, and a system one, skip the
// direct and group switches.
std::optional<NoticeStyle> messageNotice(const NoticeFacts &facts);

// Someone reacted: due only when someone else reacted to a message of the
// user's own, in a conversation that the state holds.
std::optional<NoticeStyle> reactionNotice(const NoticeFacts &facts, bool byOtherUser, bool onOwnMessage);

// Whether the device's quiet hours hold at this moment in the zone (the
// system's own by default).
bool quietNow(const DeviceSettings &settings, const QDateTime &now,
              const QTimeZone &zone = QTimeZone::systemTimeZone());
