#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The recovery key: 20 bytes shown as 8 groups of 4 Crockford symbols
// (formatBase32). Keys made now begin with the marker "KVR2"; older keys
// without it carry no recovery tag.

inline constexpr qsizetype recoverySecretSize = 20;

// A fresh secret whose first 20 bits are the marker and the rest random.
QByteArray newRecoverySecret();

// The 20 bytes of a typed key, or none.
std::optional<QByteArray> parseRecoveryKey(QStringView text);

// Whether the secret's text begins with the marker.
bool recoveryHasTag(const QByteArray &secret);

// Whether `typed`, trimmed and in any case, is the shown key's last group: how the user proves having kept it.
bool confirmsRecoveryKey(const QString &key, const QString &typed);
