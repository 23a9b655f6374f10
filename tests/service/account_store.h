#pragma once

#include "service_http.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class LoopbackService;

// The service's side of accounts: sign-in credentials (passwords kept only as
// salted PBKDF2 hashes), second-factor secrets, the codes and links it sends
// by e-mail (through the service's mailbox), sign-in sessions, pending
// sign-ups, invitation codes and the attempt counters that slow guessing down.
class AccountStore {
public:
    // Wrong attempts (password, codes) allowed per account or address before
    // it is refused with 429 "too_many_requests" for a while.
    static constexpr int attemptLimit = 5;
    static constexpr int lockSeconds = 60;

    struct Session {
        qint64 id = 0;
        qint64 userId = 0;
        QString token;
        QString deviceName;
        QString platform;
        QDateTime createdAt;
        QDateTime lastUsedAt;
    };
    explicit AccountStore(LoopbackService &service) : _service(service) {}

    // Credentials.
    void setPassword(qint64 userId, const QString &password);
    bool passwordMatches(qint64 userId, const QString &password) const;
    std::optional<qint64> userByEmail(const QString &email) const { return userWhere("email", email); }
    std::optional<qint64> userByUsername(const QString &username) const { return userWhere("username", username); }

    // Refuses with 429 while the key (an address or an account) is locked.
    void checkNotLocked(const QString &key) const;
    // Counts a wrong attempt; the limit locks the key.
    void countFailure(const QString &key);
    void clearFailures(const QString &key) { _failures.erase(key); }

    // E-mail: mails a new six-digit code (or a given token) of the kind
    // ("signup", "login", "email_change", "password_reset", "invitation",
    // "key_reset") to the address; it is the address's valid code of that
    // kind until another replaces it or it is used.
    QString mail(const QString &to, const QString &kind, std::optional<QString> code = std::nullopt);
    // The valid code of that kind sent to the address, if any.
    std::optional<QString> lastCode(const QString &to, const QString &kind) const;
    void useCode(const QString &to, const QString &kind);
    // The links that mails carry, on the service's own address.
    QString resetLink(const QString &token) const;
    QString invitationLink(const QString &code) const;

    // Second factor: RFC 6238 codes over HMAC-SHA-256, 30 s steps, six digits.
    static QString totpCode(const QByteArray &secret, const QDateTime &at);
    // Whether the code is the one of this step or an adjacent one.
    static bool totpMatches(const QByteArray &secret, const QString &code);
    std::map<qint64, QByteArray> totpSecrets;         // enabled
    std::map<qint64, QByteArray> pendingTotpSecrets;  // set up, not yet enabled

    // Passkeys registered to accounts, in the order they were made; a
    // registration is started with a challenge that its finish names.
    struct Passkey {
        qint64 id = 0;
        QString name;
        QString platform;
        bool synced = false;
        bool unlocks = false;
        QDateTime createdAt;
        std::optional<QDateTime> lastUsedAt;
    };
    std::map<qint64, std::vector<Passkey>> passkeys;
    std::map<QString, qint64> passkeyChallenges;  // challenge id -> user
    Passkey &addPasskey(qint64 userId, const QString &name, const QString &platform, bool unlocks);

    // Sessions: a new random token for the user, answered with the account.
    Json signIn(qint64 userId, const Json &body);
    std::vector<const Session *> sessionsOf(qint64 userId) const;
    const Session *sessionOfToken(const QString &token) const;
    // Ends the session (its token stops working); false when it is not the user's.
    bool endSession(qint64 userId, qint64 sessionId);
    void endSessions(qint64 userId, const std::optional<QString> &keepToken);

    // Sign-up and reset codes and recovery challenges, by their keys.
    std::map<QString, QString> verifiedSignups;  // address -> code that was verified
    std::map<QString, qint64> resetTokens;       // token -> user
    struct Challenge {
        qint64 userId = 0;
        QByteArray nonce;
    };
    std::map<QString, Challenge> recoveryChallenges;
    // Invitation code -> who invited and the address invited.
    struct Invite {
        qint64 inviterId = 0;
        QString email;
    };
    std::map<QString, Invite> invites;
    // The terms version new accounts must accept; 0: none.
    qint64 termsVersion = 0;
    // Whether sign-up by e-mail is open.
    bool signupOpen = true;

    // Makes an account; refuses a malformed or taken username ("invalid_username"),
    // a taken address (409 "invalid_email") and a short password (400 "too_simple_password").
    qint64 createAccount(const QString &email, const QString &username, const QString &displayName,
                         const QString &password, qint64 acceptedTerms);
    // Random text of the length, from a URL-safe alphabet.
    static QString randomToken(int length = 32);

    // The data as the data folder keeps it across restarts, and back.
    Json snapshot() const;
    void restore(const Json &data);

private:
    // The user whose account text under the key equals the value, case aside.
    std::optional<qint64> userWhere(const char *key, const QString &value) const;

    struct Credential {
        QByteArray salt;
        QByteArray hash;
    };
    struct Failures {
        int count = 0;
        std::optional<QDateTime> lockedUntil;
    };
    LoopbackService &_service;
    std::map<qint64, Credential> _credentials;
    std::map<QString, Failures> _failures;
    // (address, kind) -> the valid code.
    std::map<std::pair<QString, QString>, QString> _codes;
    std::vector<Session> _sessions;
    qint64 _nextSessionId = 1;
    qint64 _nextPasskeyId = 1;
};

// The caller's password must be the body's (under the key), else 403
// "invalid_password"; wrong guesses count toward the account's limit.
void checkPassword(AccountStore &accounts, qint64 userId, const Json &body, const char *key = "password");
// With a second factor enabled, the body's value under the key must be its
// current code: 401 "totp_required" when empty, "invalid_totp" when wrong.
void checkTotp(AccountStore &accounts, qint64 userId, const Json &body, const char *key);

// The two halves of a second-factor recovery (auth_routes.cpp): the challenge
// sealed to the account's recovery key, and the user whose challenge a body
// ({"challenge_id", "nonce"}) answers, who must be the expected one when given.
Json recoveryChallenge(LoopbackService &service, qint64 userId);
qint64 answeredChallenge(LoopbackService &service, const Json &body, std::optional<qint64> expectedUser);
