#pragma once

#include "state/accent_color.h"
#include "toolkit/theme.h"

// The application's theme for a brightness and an accent colour.
toolkit::Theme buildTheme(bool dark, AccentColor accent, bool reduceMotion);
