/*
 * Defines the lcApi logging category, which Qt's filter rules select as "velmora.api".
 */
#include "api/api_logging.h"

Q_LOGGING_CATEGORY(lcApi, "velmora.api")
