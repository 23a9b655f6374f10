#pragma once

#include "api/held_json.h"
#include "api/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A time-limited restriction of the account.
struct Restriction {
    QString reason;
    QDateTime until;  // local time

    // The restriction that a value describes while it lasts; none for anything
    // else, an expired restriction included.
    static std::optional<Restriction> maybe(const Json &value, const QDateTime &now);

    bool operator==(const Restriction &) const = default;
};

// The signed-in account (GET "/api/me"). Keeps the account's JSON object as it
// came and reads its optional sections on demand, so that keys the service adds
// later are kept and cached too.
class Me {
public:
    qint64 id = 0;
    QString email;
    QString username;
    QString displayName;
    QString status;
    qint64 avatarVersion = 0;
    QString role;  // "admin" for administrators
    QString locale = QStringLiteral("fr");
    bool totpEnabled = false;
    qint64 inviteQuota = 0;
    qint64 invitesUsed = 0;
    std::optional<QDateTime> totpEnabledAt;
    std::optional<QDateTime> totpLastUsedAt;
    bool e2eeRequired = false;
    QString handsfreePhone;
    bool handsfreeHidden = false;

    static Me fromJson(const Json &json);
    // The account's JSON object as it came, with the changes made by the setters below.
    const Json &raw() const { return _raw.value(); }

    std::optional<Restriction> restriction(const QDateTime &now) const;
    bool hasPlan() const;
    QString plan() const;
    std::optional<QDateTime> planUntil() const;
    QString staff() const;
    // The account's rights in one text, to notice when they change.
    QString entitlement() const;
    // The used share of the storage quota in whole percent (over 100 beyond the quota),
    // or none when unknown or unlimited.
    std::optional<qint64> storagePct() const;
    // The storage quota, from which the local cache's account limit is derived.
    std::optional<qint64> cacheMaxBytes() const;
    bool assistantAvailable() const;
    bool assistantAllowed() const;
    qint64 termsVersion() const;
    qint64 termsRequired() const;
    bool invitesClosed() const;
    bool hideBadge() const;
    QString badge() const;
    bool loginEmailCode() const;
    bool isAdmin() const { return role == QLatin1String("admin"); }

    // Overwrites "used_bytes", "quota_bytes" and "cache_max_bytes" of the storage
    // section with the non-null ones given; returns the new section.
    Json setStorage(const Json &values);
    void setAssistantAvailable(bool available);

    bool operator==(const Me &) const = default;

private:
    HeldJson _raw;
};
