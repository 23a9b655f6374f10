/*
 * Computes the number two users compare. Each participant's id and identity key are hashed into 30
 * digits of their own, and the two halves are joined in order of user id, so both sides get the
 * same text.
 */
#include "crypto/safety_number.h"

#include "crypto/digest.h"
#include "crypto/labelled_fields.h"

namespace {

constexpr int digitsPerGroup = 5;
constexpr int groupsPerHalf = 6;

// 30 digits: six 40-bit big-endian slices of the participant's hash, each
// reduced modulo 100000.
QString _safetyHalf(qint64 userId, const QByteArray &identityKey) {
    const auto hash = sha256(encodeFields("safety", {fInt(userId), identityKey}));
    QString digits;
    for (int group = 0; group < groupsPerHalf; ++group) {
        quint64 slice = 0;
        // The cast keeps a byte of 0x80 or more from being sign-extended over the earlier bytes of
        // the slice.
        for (int i = 0; i < 5; ++i)
            slice = (slice << 8) | static_cast<quint8>(hash[group * 5 + i]);
        // A slice of 100007 leaves 7, padded to "00007"; without the padding the groups would
        // shift.
        digits += QString::number(slice % 100000).rightJustified(digitsPerGroup, u'0');
    }
    return digits;
}

} // namespace

QString safetyNumber(qint64 userA, const QByteArray &identityKeyA, qint64 userB, const QByteArray &identityKeyB) {
    const bool aFirst = userA < userB;
    const QString digits = aFirst ? _safetyHalf(userA, identityKeyA) + _safetyHalf(userB, identityKeyB)
                                  : _safetyHalf(userB, identityKeyB) + _safetyHalf(userA, identityKeyA);
    QString grouped;
    for (qsizetype start = 0; start < digits.size(); start += digitsPerGroup) {
        if (start > 0)
            grouped += u' ';
        grouped += digits.sliced(start, digitsPerGroup);
    }
    return grouped;
}
