#pragma once

#include "toolkit/color/color_scheme.h"

#include <QColor>

// The quiet surfaces of the settings look, for the settings pages and for
// pages elsewhere that match it.

// The fill of a settings card: the scheme's surface container (lowest one
// when light), with its saturation scaled to 40 %.
QColor settingsCardColor(const toolkit::ColorScheme &scheme);

// The page and title-bar background of a settings page: the surface (dark)
// or surface container (light), with its saturation scaled to 20 %.
QColor settingsBackground(const toolkit::ColorScheme &scheme);
