#pragma once

#include "api/json_fwd.h"
#include "crypto/e2ee_keyring.h"

// The local-store entry "e2ee": the saved form of the encryption service's keys.

// The document, version 1. Keys in this order: "v", "device" (only with device
// keys), "account" (when known), "replaced" (only when set), "secrets" (only
// with the identity key), "ck", "wraps", "pinned", "marks", "marks_version",
// "marks_dirty", "changed", "key_changes".
Json e2eeStateDocument(const E2EEKeyring &keys);

// Reads a saved document into the keys. A value that is not an object with
// "v" 1 is not ours: false, nothing read. A malformed document throws
// FormatException; what was read before the fault stays set. The older form
// of the marks ("verified": user id -> key text) is read when "marks" is absent.
bool readE2EEStateDocument(const Json &document, E2EEKeyring &keys);
