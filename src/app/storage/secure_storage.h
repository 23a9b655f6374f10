#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

// The platform's secure storage of small secrets (the sign-in token, the
// local store key). A secure-storage plug-in implements it.
//
// A read answers none only when the storage positively says there is no such
// entry. Any other failure (no keyring, a locked keyring, access refused)
// raises SecureStorageError: callers must never take it as "no entry".
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Writes of one key land in the order they were issued.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting a missing entry succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
