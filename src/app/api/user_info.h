#pragma once

#include "api/json_fwd.h"
#include "api/json_node.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Another user as the service describes them.
struct UserInfo {
    qint64 id = 0;
    QString username;
    QString displayName;
    QString status;  // the user's status line
    qint64 avatarVersion = 0;
    bool isContact = false;
    QString badge;
    std::optional<bool> online;  // presence: never cached
    std::optional<QDateTime> lastSeenAt;

    static UserInfo fromJson(JsonNode json);
    Json toJson() const;
    bool operator==(const UserInfo &) const = default;
};

// A contact request between two users.
struct ContactRequest {
    qint64 id = 0;
    UserInfo from;
    UserInfo to;
    QString status = QStringLiteral("pending");
    std::optional<QDateTime> lastSentAt;
    bool archived = false;

    static ContactRequest fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const ContactRequest &) const = default;
};

// An e-mail invitation that the user sent. Read only.
struct Invitation {
    qint64 id = 0;
    QString email;
    QString status;
    QDateTime createdAt;
    std::optional<QString> link;
    bool archived = false;
    qint64 resendsLeft = 1;

    static Invitation fromJson(const Json &json);
    bool operator==(const Invitation &) const = default;
};
