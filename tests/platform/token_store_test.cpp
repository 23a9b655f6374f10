/*
 * Tests TokenStore over an in-memory secure storage and a real preferences file. The token lives
 * in the secure storage alone; a copy under the same key in the preferences is ignored by read and
 * removed by clear. Switching the storage to failing shows that errors reach the caller and cost
 * no data.
 */
#include "memory_secure_storage.h"
#include "platform/token_store.h"
#include "run_task.h"
#include "storage/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(_folder.isValid()); }

    QTemporaryDir _folder;
    // Created before _tokens, which is constructed from it and from _secrets; moving it below
    // would hand over an object not yet built.
    std::unique_ptr<Preferences> _preferences =
        Preferences::openFile(_folder.filePath(QStringLiteral("preferences.json")));
    MemorySecureStorage _secrets;
    TokenStore _tokens{_secrets, *_preferences};
};

TEST_F(TokenStoreTest, WriteReadClear) {
    EXPECT_FALSE(runTask(_tokens.read()).has_value());
    runTask(_tokens.write(QStringLiteral("t-1")));
    EXPECT_EQ(runTask(_tokens.read()), QStringLiteral("t-1"));
    EXPECT_EQ(_secrets.value(QStringLiteral("token")), QStringLiteral("t-1"));

    // Planted after the write so that clear has a copy to remove in both places.
    _preferences->setString(QStringLiteral("token"), QStringLiteral("old copy"));
    runTask(_tokens.clear());
    EXPECT_FALSE(runTask(_tokens.read()).has_value());
    EXPECT_FALSE(_preferences->contains(QStringLiteral("token")));
}

TEST_F(TokenStoreTest, OldPreferenceCopyIsNeverRead) {
    _preferences->setString(QStringLiteral("token"), QStringLiteral("old copy"));
    EXPECT_FALSE(runTask(_tokens.read()).has_value());
}

TEST_F(TokenStoreTest, UnreadableStorageRaisesAndDeletesNothing) {
    runTask(_tokens.write(QStringLiteral("t-1")));
    _secrets.setFailing(true);
    EXPECT_THROW(runTask(_tokens.read()), SecureStorageError);
    // Once the storage works again the same token is back, so the failed read was not taken for a
    // missing entry.
    _secrets.setFailing(false);
    EXPECT_EQ(runTask(_tokens.read()), QStringLiteral("t-1"));
}

TEST_F(TokenStoreTest, FailedWriteOrClearReachesTheCaller) {
    _preferences->setString(QStringLiteral("token"), QStringLiteral("old copy"));
    _secrets.setFailing(true);
    EXPECT_THROW(runTask(_tokens.write(QStringLiteral("t-2"))), SecureStorageError);
    EXPECT_THROW(runTask(_tokens.clear()), SecureStorageError);
    // A clear that fails in the secure storage leaves the preference copy in place as well.
    EXPECT_TRUE(_preferences->contains(QStringLiteral("token")));
}

} // namespace
