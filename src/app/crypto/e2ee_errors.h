#pragma once

#include <QtGlobal>

#include <optional>
#include <stdexcept>

// A sealed message that can never be opened on this device because the keys it
// was made for were replaced: `userId` is the user whose key replacement made it
// unreadable, none when this account's own user keys were replaced.
class KeysReplacedException : public std::runtime_error {
public:
    explicit KeysReplacedException(std::optional<qint64> userId)
        : std::runtime_error("clés remplacées"), userId(userId) {}

    std::optional<qint64> userId;
};
