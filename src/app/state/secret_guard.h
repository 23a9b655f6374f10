#pragma once

#include <QString>

// Whether the text holds something that looks like a recovery key (eight
// groups of four base-32 characters with at least one digit 2 to 7) or a
// six-digit code; such a text must not leave the device.
bool holdsSecret(const QString &text);
