/*
 * Makes, reads and checks recovery keys by way of their base32 text. The marker is not stored
 * separately: it is the first four symbols of the text, and so part of the secret itself.
 */
#include "crypto/recovery_key.h"

#include "crypto/crockford_base32.h"
#include "crypto/secure_random.h"
#include "crypto/wipe_secret.h"

namespace {
constexpr QStringView marker = u"KVR2";
} // namespace

QByteArray newRecoverySecret() {
    auto random = secureRandomBytes(recoverySecretSize);
    QString text = formatBase32(random);
    wipeSecret(random);
    // Four symbols of 5 bits replace the first 20 bits; the other 140 stay random.
    text.replace(0, marker.size(), marker.toString());
    return *parseBase32(text, recoverySecretSize);
}

std::optional<QByteArray> parseRecoveryKey(QStringView text) { return parseBase32(text, recoverySecretSize); }

bool recoveryHasTag(const QByteArray &secret) { return formatBase32(secret).startsWith(marker); }

bool confirmsRecoveryKey(const QString &key, const QString &typed) {
    const QString last = key.section(QLatin1Char('-'), -1);
    // An empty key never confirms, even against empty input.
    return !last.isEmpty() && typed.trimmed().toUpper() == last;
}
