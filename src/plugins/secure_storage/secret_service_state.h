#pragma once

#include <QCoroTask>

// The keyring library answers "no such entry" when the keyring is locked (it
// cannot show its unlock prompt). Before such an answer is believed, this asks
// the Secret Service itself: it raises SecureStorageError when the service is
// absent or its default collection is locked, and returns when a missing
// entry really is missing.
QCoro::Task<> ensureSecretsReadable();
