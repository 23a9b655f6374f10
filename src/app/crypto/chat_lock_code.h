#pragma once

#include <QString>

// The secret numeric code behind locked chats. The code is never stored or
// sent: the service keeps a salted, slow verifier of it,
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (salt and hash in Base64url
// without padding). Static operations only.
class ChatLockCode {
public:
    ChatLockCode() = delete;

    static constexpr int iterations = 60000;
    static constexpr int maximumIterations = 10000000;

    // 4 to 12 ASCII digits and nothing else.
    static bool valid(const QString &code);

    // All digits equal, rising or falling by one at each place, or one digit,
    // pair or group of three repeated over the whole code.
    static bool tooSimple(const QString &code);

    // A new verifier of the code with a fresh 16-byte salt, derived with
    // `rounds` iterations (1 to maximumIterations).
    static QString verifier(const QString &code, int rounds = iterations);

    // Whether the code matches the verifier, with the verifier's own iteration
    // count (1 to 10,000,000). A malformed verifier answers false.
    static bool check(const QString &code, const QString &verifier);
};
