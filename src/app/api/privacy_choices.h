#pragma once

#include "api/held_json.h"
#include "api/json_fwd.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The privacy choices that the service keeps for the account, read on demand
// from its privacy object.
class PrivacyChoices {
public:
    PrivacyChoices();  // no choice made
    // Anything but a JSON object reads as no choice made.
    explicit PrivacyChoices(Json object);

    const Json &raw() const { return _raw.value(); }

    bool typing() const;        // typing marks are sent unless turned off
    bool readReceipts() const;  // read receipts are sent unless turned off
    std::optional<bool> keepArchived() const;
    std::optional<bool> loginAlert() const;
    qint64 defaultEphemeral() const;  // seconds; 0: messages do not disappear
    // The users listed as exceptions for the key.
    QSet<qint64> except(const QString &key) const;
    // The chosen audience for the key, else the key's default choice.
    QString audience(const QString &key) const;

    // The allowed audiences of a key ("last_seen", "online", "photo", "status",
    // "groups", "calls"), the default first; empty for any other key.
    static QStringList audienceChoices(const QString &key);

    bool operator==(const PrivacyChoices &) const = default;

private:
    HeldJson _raw;
};
