#pragma once

#include <QString>

// The base URL of the service this build talks to: scheme and host, no path.
// A constant of the build; nothing overrides it.
QString serverUrl();
