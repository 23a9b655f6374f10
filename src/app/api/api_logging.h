#pragma once

#include <QLoggingCategory>

// Diagnostics of the service access layer.
Q_DECLARE_LOGGING_CATEGORY(lcApi)
