#pragma once

#include "api/json_fwd.h"

#include <QByteArray>

// The hash that a migrated message's content must match: SHA-256 of its text
// and, per attachment in order, its id, file key, thumbnail id (0 when absent)
// and thumbnail key, the keys Base64-decoded (empty when absent).
//
// `payload` is the decoded JSON object of an opened message. Throws
// std::invalid_argument when "text" is not a text, "attachments" not a list,
// an attachment not an object or its ids not integers, and
// CryptoFormatException when a key is not valid Base64.
QByteArray legacyHash(const Json &payload);
