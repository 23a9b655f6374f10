#pragma once

#include <QString>

#include <stdexcept>

// A passkey operation that did not complete. `code` is one of "cancelled",
// "unavailable", "exists", "none" and "error"; the text form is "passkey_"
// followed by the code, which the error texts are keyed by.
class PasskeyException : public std::runtime_error {
public:
    explicit PasskeyException(const QString &code)
        : std::runtime_error(("passkey_" + code).toStdString()), code(code) {}

    QString code;
};
