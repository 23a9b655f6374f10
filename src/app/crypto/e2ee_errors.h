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

// The pairing code does not belong to the device to approve: it does not parse,
// or it does not match the tag that the device published.
class WrongPairCodeException : public std::runtime_error {
public:
    WrongPairCodeException() : std::runtime_error("code d'appairage incorrect") {}
};

// Key material that opened but carries no proof that it belongs to this
// account; it was not taken.
class UnprovenKeysException : public std::runtime_error {
public:
    UnprovenKeysException() : std::runtime_error("clés sans preuve d'appartenance au compte") {}
};

// An operation that this device may not perform in its current state (not
// approved, not registered, keys replaced by the service).
class E2EEStateException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
