/*
 * Pairs a user id with two independent times, either of which may be missing, and compares
 * receipts field by field.
 */
#pragma once

#include "api/json_fwd.h"

#include <QDateTime>

#include <optional>

// One member's receipt for a message.
struct MessageReceipt {
    qint64 userId = 0;
    std::optional<QDateTime> deliveredAt;
    std::optional<QDateTime> readAt;

    static MessageReceipt fromJson(const Json &json);
    bool operator==(const MessageReceipt &) const = default;
};
