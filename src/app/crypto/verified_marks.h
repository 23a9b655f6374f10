#pragma once

#include "crypto/e2ee_records.h"

#include <QByteArray>

#include <map>

// The account's verification marks as every device of the account keeps them,
// keyed by user id, and the plaintext of the blob through which the devices
// share them.
using VerifiedMarks = std::map<qint64, VerifiedMark>;

// {"v": 1, "contacts": the marks keyed by user id} padded with spaces to a
// multiple of 1,024 bytes, so that the sealed size tells little about the count.
QByteArray verifiedBlobPlaintext(const Json &contacts);

// The marks of an opened blob; throws for anything that is not such a document.
VerifiedMarks readVerifiedBlob(const QByteArray &plaintext);

// Merges another device's marks into the local ones, mark by mark: the later
// "t" wins, and on a tie a withdrawal wins over a verification. Answers whether
// the merged marks still differ from the remote ones, so that the service must
// be updated.
bool mergeVerifiedMarks(VerifiedMarks &local, const VerifiedMarks &remote);
