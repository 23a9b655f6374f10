/*
 * Builds the accounts and devices that the device tests act on and brings them to a wanted state
 * through refresh, activation and approval. The helpers run their tasks to the end, so a test can
 * check the outcome straight after the call. The devices stay in the shared accounts container
 * until the test ends.
 */
#include "devices_fixture.h"

#include "account_store.h"

void DevicesTest::TearDown() {
    for (auto &device : accounts)
        device.client.reset();
}

TestAccount &DevicesTest::newAccount(const QString &name) {
    auto &device = account(name, false);
    service.accounts().setPassword(device.userId, password);
    return device;
}

TestAccount &DevicesTest::otherDevice(const TestAccount &first, const QString &name) {
    // The device passed as first may itself be an element of accounts and is read after this
    // insertion, so growing the container must keep references valid.
    auto &device = accounts.emplace_back();
    device.userId = first.userId;
    device.client = std::make_unique<ApiClient>(service.baseUrl());
    device.client->token = service.createToken(device.userId);
    device.store = std::make_unique<EncryptedAccountStore>(folder.filePath(name));
    start(device);
    return device;
}

QString DevicesTest::activated(TestAccount &device) {
    refresh(device);
    return runTask(device.e2ee->activate(platform));
}

E2EEDevice DevicesTest::pendingOf(TestAccount &approving, const TestAccount &waiting) {
    auto device = listedOf(approving, waiting);
    if (!approving.e2ee->pendingDevices().contains(device))
        throw std::runtime_error("the device does not wait for approval");
    return device;
}

E2EEDevice DevicesTest::listedOf(TestAccount &viewer, const TestAccount &device) {
    refresh(viewer);
    for (const auto &listed : viewer.e2ee->devices()) {
        if (listed.id == device.e2ee->deviceId())
            return listed;
    }
    throw std::runtime_error("the device is not listed");
}

void DevicesTest::pair(TestAccount &approving, TestAccount &waiting) {
    // Registers the device first, so that pairCode() has a value to give; value() throws on an
    // empty one.
    refresh(waiting);
    runTask(approving.e2ee->approve(pendingOf(approving, waiting), waiting.e2ee->pairCode().value()));
    refresh(waiting);
}
