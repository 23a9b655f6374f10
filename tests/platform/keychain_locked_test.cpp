// A locked keyring is not an empty one: reads must fail, and nothing may be
// deleted or replaced because of it. Runs on a private bus and keyring.
#include "fake_clock.h"
#include "keychain_secure_storage.h"
#include "platform/token_store.h"
#include "private_keyring.h"
#include "run_task.h"
#include "storage/local_db.h"
#include "storage/preferences.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(KeychainLockedTest, LockedKeyringIsNeverTakenAsNoEntry) {
    PrivateKeyring keyring;
    QString reason;
    // Has to come before the storage is used, because start redirects this process to the private
    // bus.
    ASSERT_TRUE(keyring.start(&reason)) << reason.toStdString();

    QTemporaryDir folder;
    auto preferences = Preferences::openFile(folder.filePath(QStringLiteral("preferences.json")));
    KeychainSecureStorage storage(QStringLiteral("velmora-tests"));
    TokenStore tokens(storage, *preferences);
    FakeClock clock;
    LocalDb::OpenOptions options;
    options.folder = folder.filePath(QStringLiteral("quorel_local"));

    runTask(tokens.write(QStringLiteral("signed-in-token")));
    auto db = runTask(LocalDb::open(*preferences, storage, clock, options));
    ASSERT_TRUE(db);
    runTask(db->writeJson(QStringLiteral("meta"), Json{{"me", 1}}));
    // Closes the store so that the open under the locked keyring starts afresh and needs its key
    // again.
    db.reset();
    const int items = keyring.itemCount();
    // One item is the token, the other the key that opening the local store put there.
    ASSERT_EQ(items, 2);

    ASSERT_TRUE(keyring.lock());
    EXPECT_THROW(runTask(storage.read(QStringLiteral("token"))), SecureStorageError);
    EXPECT_THROW(runTask(tokens.read()), SecureStorageError);
    // Unlike the token reads, opening the store reports the locked keyring with a null pointer and
    // not an exception.
    EXPECT_EQ(runTask(LocalDb::open(*preferences, storage, clock, options)), nullptr);

    // Equal counts rule out both a deleted entry and an added one; the file check below covers the
    // data on disk.
    EXPECT_EQ(keyring.itemCount(), items) << "an entry was deleted or a new key stored";
    EXPECT_TRUE(QFile::exists(options.folder + QStringLiteral("/meta"))) << "the local store was wiped";
}

} // namespace
