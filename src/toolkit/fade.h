#pragma once

#include <chrono>

class QWidget;

namespace toolkit::motion {

// Shows or hides `widget` by fading it over `duration` (at once with reduced
// motion): fading in, it shows at once; fading out, it hides at the end, so
// it takes no pointer input once gone. Asking again for the way it is already
// going changes nothing; asking for the other way turns it from where it is.
void fadeVisible(QWidget *widget, bool visible, std::chrono::milliseconds duration = std::chrono::milliseconds(180));

} // namespace toolkit::motion
