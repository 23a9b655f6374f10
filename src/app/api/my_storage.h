#pragma once

#include "api/json_fwd.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The account's storage summary and its automatic-cleaning settings.
struct MyStorage {
    qint64 usedBytes = 0;
    qint64 quotaBytes = -1;  // negative: unlimited
    qint64 cleanableBytes = 0;  // what automatic cleaning could free
    qint64 laterBytes = -1;
    qint64 minAgeDays = 30;  // age a file needs before automatic cleaning may delete it
    qint64 startPct = 95;    // use, in percent of the quota, at which cleaning starts
    qint64 targetPct = 80;   // percent down to which it cleans
    qint64 lastCleanFiles = 0;
    qint64 lastCleanBytes = 0;
    std::optional<QDateTime> lastCleanAt;
    bool autoClean = false;
    QStringList autoCleanKinds;
    QMap<QString, qint64> byKind;
    QMap<QString, qint64> cleanableByKind;
    std::optional<QDateTime> spaceUntil;
    std::optional<QDateTime> youngUntil;
    qint64 cacheMaxBytes = -1;
    bool ownQuota = false;

    static MyStorage fromJson(const Json &json);
    bool operator==(const MyStorage &) const = default;
};

// A file that the account stores on the service.
struct StoredFile {
    qint64 id = 0;
    qint64 conversationId = 0;
    std::optional<qint64> messageId;
    QString category = QStringLiteral("document");
    qint64 size = 0;
    QDateTime createdAt;

    static StoredFile fromJson(const Json &json);
    bool operator==(const StoredFile &) const = default;
};
