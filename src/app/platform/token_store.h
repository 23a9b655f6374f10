#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class Preferences;
class SecureStorage;

// Keeps the sign-in token in secure storage under "token". An older copy may
// linger in the preferences under the same key: it is only ever removed.
class TokenStore {
public:
    TokenStore(SecureStorage &secrets, Preferences &preferences);

    // The token, or none when secure storage has no such entry. When the
    // storage cannot answer (no keyring, a locked one) SecureStorageError is
    // raised and nothing is deleted: the caller starts signed out or offline
    // and tries again later.
    QCoro::Task<std::optional<QString>> read();
    // Failures reach the caller.
    QCoro::Task<> write(QString token);
    // Deletes the secure entry, then the old preference; a failure of the
    // deletion reaches the caller and leaves the preference.
    QCoro::Task<> clear();

private:
    SecureStorage &_secrets;
    Preferences &_preferences;
};
