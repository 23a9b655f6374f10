#pragma once

#include <optional>

namespace toolkit {

// The desktop's appearance settings, read from the settings portal of the
// session bus. Both answer none when the portal or the key is missing.
std::optional<bool> desktopPrefersDark();
std::optional<bool> desktopReducesMotion();

} // namespace toolkit
