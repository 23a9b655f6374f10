#pragma once

#include "crypto/e2ee_errors.h"
#include "e2ee_device_routes.h"
#include "e2ee_fixture.h"
#include "e2ee_routes.h"
#include "run_task.h"

// Accounts with several devices against one loopback service; each device has
// its own session, local store and encryption service.
class DevicesTest : public E2EETest {
protected:
    // Work that nobody awaits (a rotation, a marks synchronisation) may still
    // wait for the service when a test ends: closing the clients first ends it
    // while its encryption service still exists.
    void TearDown() override;

    static inline const QString platform = QStringLiteral("linux");
    static inline const QString password = QStringLiteral("correct horse");

    // A new account without keys whose first device has not refreshed yet;
    // its password is `password`.
    TestAccount &newAccount(const QString &name);
    // Another device signed in to the account of `first`.
    TestAccount &otherDevice(const TestAccount &first, const QString &name);
    // A new account whose first device activated the keys; answers the recovery key.
    QString activated(TestAccount &device);

    void refresh(TestAccount &device) { runTask(device.e2ee->refresh(platform)); }
    // The other device registers and shows its code; the approving device
    // approves it with that code; the other device then takes the keys.
    void pair(TestAccount &approving, TestAccount &waiting);
    // The waiting device of the account as the approving device lists it.
    E2EEDevice pendingOf(TestAccount &approving, const TestAccount &waiting);
    // A device of the account as another device of it lists it.
    E2EEDevice listedOf(TestAccount &viewer, const TestAccount &device);

    E2EEDirectory::Account &published(const TestAccount &device) { return service.e2eeKeys().account(device.userId); }
    E2EEAccountStore::Account &stored(const TestAccount &device) {
        return service.e2eeAccounts().account(device.userId);
    }
    qint64 publishedGeneration(const TestAccount &device) { return published(device).userKey->generation; }

    int _nextDevice = 1;
};
