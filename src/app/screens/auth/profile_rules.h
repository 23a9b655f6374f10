#pragma once

#include <QString>

#include <optional>

// The checks that the sign-up, invitation and reset screens make before they
// send a new account's profile or a new password.

// The translation key of what is wrong with a new password and its
// confirmation, or none when the pair is acceptable: a mismatch first, then
// the strength rules ("err_too_simple_password" for a weak password of 10 or
// more code points, else "password_rules").
std::optional<QString> passwordProblem(const QString &password, const QString &confirmation);

// Whether the whole text (untrimmed) is 3 to 32 of a-z, A-Z, 0-9, "_" and ".".
bool usernameOk(const QString &text);

// Only the characters a username may hold, at most 32 of them.
QString usernameInput(const QString &text);

// The phone number as the screens send it: empty when the field holds only
// "+" (and spaces), else the text as typed.
QString enteredPhone(const QString &text);
