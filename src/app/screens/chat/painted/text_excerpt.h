#pragma once

#include <QString>

#include <optional>

// The start of a long message text that its bubble shows until the reader asks for the rest; none when the
// text is short enough to show whole (at most 1000 UTF-16 units and 20 lines). The cut lies at the twelfth line
// break or unit 600, moved back to a white space in its last 30 %, never inside a surrogate pair, and the
// excerpt never ends in white space.
std::optional<QString> textExcerpt(const QString &text);
