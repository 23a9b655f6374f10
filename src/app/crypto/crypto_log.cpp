/*
 * Defines the category behind lcCrypto, which Qt's logging rules match by name.
 */
#include "crypto/crypto_log.h"

Q_LOGGING_CATEGORY(lcCrypto, "velmora.crypto")
