#pragma once

#include <QByteArray>
#include <QString>

// The safety number that two users compare to check each other's identity
// keys: 60 digits in 12 groups of 5, the same text whichever of them computes it.
QString safetyNumber(qint64 userA, const QByteArray &identityKeyA, qint64 userB, const QByteArray &identityKeyB);
