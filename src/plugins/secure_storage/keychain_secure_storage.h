#pragma once

#include "storage/keyed_lock.h"
#include "storage/secure_storage.h"

// Secure storage over qtkeychain (the Secret Service on Linux). Operations on
// one key run one after the other in the order they were issued, so an older
// value never lands over a newer one. "No such entry" is answered only when
// the keyring is reachable and unlocked.
class KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("velmora"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
    KeyedLock _order;
};
