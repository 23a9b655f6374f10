#pragma once

#include "api/json_fwd.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

// One signed-in session of the account.
struct SessionInfo {
    qint64 id = 0;
    QString deviceName;
    QString platform;
    QDateTime lastUsedAt;
    std::optional<QDateTime> createdAt;
    bool current = false;  // the session of this device
    QString clientVersion;
    QString deviceModel;
    QString deviceOs;
    qint64 clientBuild = 0;
    QMap<QString, QString> locationByLanguage;  // "location": language code -> text

    static SessionInfo fromJson(const Json &json);
    // Where the session was used, in that language, else in English, else empty.
    QString location(const QString &language) const;

    bool operator==(const SessionInfo &) const = default;
};

// A registered passkey.
struct PasskeyInfo {
    qint64 id = 0;
    QString name;
    bool synced = false;   // synchronised across the user's devices
    bool unlocks = false;  // can also unlock the end-to-end keys
    QDateTime createdAt;
    std::optional<QDateTime> lastUsedAt;

    static PasskeyInfo fromJson(const Json &json);
    bool operator==(const PasskeyInfo &) const = default;
};

// The outcome of a sign-in with a passkey.
enum class PasskeySignIn {
    unlocked,       // the passkey also unlocked the end-to-end keys
    needsApproval,  // signed in; the keys still need approval or recovery
};
