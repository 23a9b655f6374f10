/*
 * Defines the logging category under which platform code writes warnings.
 */
#include "platform/platform_logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "velmora.platform")
