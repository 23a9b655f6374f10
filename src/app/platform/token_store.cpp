/*
 * Passes each call to secure storage under one fixed key, so that its errors reach the awaiting
 * caller; clearing touches the preferences only after the secure removal succeeded.
 */
#include "platform/token_store.h"

#include "storage/preferences.h"
#include "storage/secure_storage.h"

namespace {

const QString tokenKey = QStringLiteral("token");

} // namespace

TokenStore::TokenStore(SecureStorage &secrets, Preferences &preferences)
    : _secrets(secrets), _preferences(preferences) {}

QCoro::Task<std::optional<QString>> TokenStore::read() { co_return co_await _secrets.read(tokenKey); }

QCoro::Task<> TokenStore::write(QString token) { co_await _secrets.write(tokenKey, token); }

QCoro::Task<> TokenStore::clear() {
    co_await _secrets.remove(tokenKey);
    _preferences.remove(tokenKey);
}
