// The secure-storage adapter against the keyring of the test session
// (scripts/in-test-session.sh starts an unlocked gnome-keyring).
#include "keychain_secure_storage.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "no D-Bus session: run the tests through scripts/test.sh";
    }
    void TearDown() override {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            runTask(_storage.remove(_key));
    }

    // A key of its own, so that tests running in parallel never meet.
    const QString _key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    KeychainSecureStorage _storage{QStringLiteral("velmora-tests")};
};

TEST_F(KeychainTest, WriteReadBackAndDelete) {
    EXPECT_FALSE(runTask(_storage.read(_key)).has_value());
    runTask(_storage.write(_key, QStringLiteral("secret-1")));
    EXPECT_EQ(runTask(_storage.read(_key)), QStringLiteral("secret-1"));
    runTask(_storage.write(_key, QStringLiteral("secret-2")));
    EXPECT_EQ(runTask(_storage.read(_key)), QStringLiteral("secret-2"));

    runTask(_storage.remove(_key));
    EXPECT_FALSE(runTask(_storage.read(_key)).has_value());
    runTask(_storage.remove(_key)); // deleting a missing entry succeeds
}

TEST_F(KeychainTest, WritesOfOneKeyLandInTheOrderIssued) {
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 8; ++i)
        writes.push_back(_storage.write(_key, QStringLiteral("snapshot-%1").arg(i)));
    for (auto &write : writes)
        runTask(std::move(write));
    EXPECT_EQ(runTask(_storage.read(_key)), QStringLiteral("snapshot-7"));
}

} // namespace
