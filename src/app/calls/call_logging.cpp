/*
 * Defines the logging category under which the call code writes its debug lines.
 */
#include "calls/call_logging.h"

Q_LOGGING_CATEGORY(lcCalls, "velmora.calls")
