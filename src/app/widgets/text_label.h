#pragma once

#include "toolkit/theme.h"

class QLabel;
class QString;

// A wrapping label of plain text (never rich text) in the theme's style and colour.
QLabel *plainTextLabel(const QString &text, toolkit::TextStyle style, toolkit::ColorRole color);
