#pragma once

#include "api/json_fwd.h"
#include "api/json_node.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One participant of a conversation, also after leaving it.
struct Member {
    qint64 userId = 0;
    QString username;
    QString displayName;
    qint64 avatarVersion = 0;
    qint64 clearedMessageId = 0;  // messages up to this id were cleared by this member
    QString role = QStringLiteral("member");
    QString badge;
    QDateTime joinedAt;
    std::optional<QDateTime> leftAt;  // none while the member is in the conversation
    std::optional<qint64> lastReadMessageId;
    std::optional<qint64> lastDeliveredMessageId;

    static Member fromJson(JsonNode json);
    Json toJson() const;
    bool operator==(const Member &) const = default;
};

struct Conversation {
    qint64 id = 0;
    QString kind;  // "direct", "group" or "system"
    QString title;
    QString description;
    qint64 avatarVersion = 0;
    qint64 ephemeralSeconds = 0;  // 0: messages do not disappear
    bool e2ee = false;
    qint64 keyEpoch = 0;
    QDateTime createdAt;
    QList<Member> members;

    static Conversation fromJson(JsonNode json);
    Json toJson() const;

    bool isGroup() const { return kind == QLatin1String("group"); }
    bool isSystem() const { return kind == QLatin1String("system"); }

    // The first member with that user id, whether or not they left.
    std::optional<Member> member(qint64 userId) const;
    // The first member who is not the given user: the peer of a direct conversation.
    std::optional<Member> other(qint64 myId) const;
    // The members who have not left, in list order.
    QList<Member> activeMembers() const;
    // The title to show: the system conversation's fixed title in the current
    // interface language, a group's own title, else the peer's display name ("?" without one).
    QString displayTitle(qint64 myId) const;

    bool operator==(const Conversation &) const = default;
};
