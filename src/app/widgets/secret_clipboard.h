#pragma once

#include <QString>

class Clock;

// Puts a secret (a recovery key) on the clipboard and takes it off again
// after 60 s, unless something else was copied meanwhile. A later copy
// restarts the wait.
void copySecret(const QString &secret, Clock &clock);
