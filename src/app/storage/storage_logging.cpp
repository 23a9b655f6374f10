/*
 * Defines the logging category by which storage messages can be filtered.
 */
#include "storage/storage_logging.h"

Q_LOGGING_CATEGORY(lcStorage, "velmora.storage")
