/*
 * Defines the logging category that the runner's own messages share.
 */
#include "runner_logging.h"

Q_LOGGING_CATEGORY(lcRunner, "velmora.runner")
