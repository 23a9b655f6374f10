#pragma once

#include <QString>

// Synthesises the application's sounds into the folder: the ring and ringback
// tones (loops that start and end in silence, so they repeat without a click)
// and the four notification sounds. False when a file cannot be written.
bool writeSounds(const QString &folder);
