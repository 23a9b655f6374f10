/*
 * Holds the entries in one hash shared by the coroutine calls and the plain helpers, so a test can
 * prepare or inspect entries even while the coroutines are set to fail.
 */
#pragma once

#include "storage/secure_storage.h"

#include <QHash>

// Secure storage in memory, for tests. setFailing(true) makes every call
// raise SecureStorageError, like a locked or absent keyring.
class MemorySecureStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Thrown inside the coroutine, the error reaches whoever awaits the task, and the entries
        // stay as they were.
        failIfAsked();
        const auto found = _entries.constFind(key);
        // A missing key gives nullopt here, while value() returns an empty string for it.
        co_return found == _entries.cend() ? std::nullopt : std::optional(*found);
    }
    QCoro::Task<> write(QString key, QString value) override {
        failIfAsked();
        _entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        failIfAsked();
        _entries.remove(key);
        co_return;
    }

    void setFailing(bool failing) { _failing = failing; }
    bool contains(const QString &key) const { return _entries.contains(key); }
    QString value(const QString &key) const { return _entries.value(key); }
    void set(const QString &key, const QString &value) { _entries.insert(key, value); }

private:
    void failIfAsked() const {
        if (_failing)
            throw SecureStorageError("the keyring is locked");
    }

    QHash<QString, QString> _entries;
    bool _failing = false;
};
