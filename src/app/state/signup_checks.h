#pragma once

#include <QString>

// Grades a password from 0 (under 10 characters) to 4; a new password must reach 2.
int passwordStrength(const QString &password);

// Whether a user name or display name impersonates the service, its maker or
// its staff, however it is spaced, accented or spelt with look-alike signs.
bool isReservedName(const QString &name);

// A user name proposed from a display name: plain lower-case words joined with
// dots, at most 32 characters, padded with "_" to 3; empty when nothing is left.
QString suggestUsername(const QString &displayName);

// Whether an e-mail field is acceptable.
bool isValidEmail(const QString &text);
