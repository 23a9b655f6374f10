/*
 * Defines the logging category used for the engine's warnings and errors.
 */
#include "engine_logging.h"

Q_LOGGING_CATEGORY(lcEngine, "velmora.engine")
