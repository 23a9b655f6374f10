// The data folder keeps every store's records, and the attachments' bytes,
// across a restart; a folder it cannot read is refused and left as it was.
#include "account_store.h"
#include "attachment_routes.h"
#include "conversation_routes.h"
#include "data_folder.h"
#include "e2ee_device_routes.h"
#include "e2ee_routes.h"
#include "lock_routes.h"
#include "loopback_service.h"
#include "people_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Shared with the test below, which checks that it still signs in after the load.
const QString keptPassword = QStringLiteral("a long enough password");

// A service with something in every store that the folder keeps.
void fillEveryStore(LoopbackService &service) {
    // The order of creation matters: the tests later refer to alice as user 1 and bob as user 2.
    AccountStore &accounts = service.accounts();
    const qint64 alice = accounts.createAccount(QStringLiteral("alice@velmora.test"), QStringLiteral("alice"),
                                                QStringLiteral("Alice"), keptPassword, 0);
    const qint64 bob = service.createUser(QStringLiteral("bob"));
    const qint64 carol = service.createUser(QStringLiteral("carol"));
    accounts.signIn(alice, Json{{"device_name", "Linux"}, {"platform", "linux"}});
    accounts.totpSecrets[alice] = QByteArray("totp secret");
    accounts.mail(QStringLiteral("dora@velmora.test"), QStringLiteral("signup"));
    accounts.mail(QStringLiteral("alice@velmora.test"), QStringLiteral("password_reset"), QStringLiteral("reset"));
    accounts.resetTokens[QStringLiteral("reset")] = alice;
    accounts.invites[QStringLiteral("invite")] = AccountStore::Invite{alice, QStringLiteral("eve@velmora.test")};

    PeopleStore &people = service.people();
    people.connect(alice, bob);
    people.block(alice, carol);
    people.request(carol, bob);
    // Taking the id from the counter moves the counter on, as a real invitation would, so the
    // saved state has both.
    people.invitations.push_back(PeopleStore::Invitation{people.nextInvitationId++, alice, QStringLiteral("eve@velmora.test"),
                                                         QStringLiteral("pending"), QStringLiteral("invite"),
                                                         QDateTime::currentDateTimeUtc()});
    people.links[QStringLiteral("link")] = bob;

    ConversationStore &conversations = service.conversations();
    // The reference stays valid through the calls below, as the store's map does not move its
    // records. This is the store's first conversation, so its id is 1.
    auto &record = conversations.at(conversations.create(QStringLiteral("group"), {alice, bob}, QStringLiteral("Team")));
    record.e2ee = true;
    record.keyEpoch = 2;
    // The wraps are filed under the same epoch that the record names as current.
    record.wraps[2].push_back(Json{{"user_id", bob}, {"wrapped", "d3JhcA=="}});
    // Called directly, so the route's checks do not apply and a payload with nothing but a
    // ciphertext will do. The string client id also puts an entry in the index of sent messages.
    conversations.addMessage(record, alice, Json{{"client_id", "1-1"}, {"e2ee", {{"ciphertext", "c2VhbGVk"}}}});
    // 1 is the id of the message just added, the first in this store.
    record.member(bob)->lastReadId = 1;
    record.member(bob)->readAt = QDateTime::currentDateTimeUtc();
    // Gives bob a leaving time, so the optional date is saved with a value for him and without one
    // for alice.
    conversations.leave(record.id, bob);

    E2EEDirectory &keys = service.e2eeKeys();
    // The key fields get different fill letters, so two fields swapped on the way to disk or back
    // would show as a difference.
    keys.account(alice).identityPub = QByteArray(32, 'i');
    keys.account(alice).userKey = E2EEDirectory::UserKey{1, QByteArray(32, 'u'), QByteArray(64, 's')};
    const qint64 device = keys.addDevice(alice, QByteArray(32, 'e'), QByteArray(32, 'p'), QByteArray(64, 'g'));
    E2EEAccountStore &devices = service.e2eeAccounts();
    devices.account(alice).recovery =
        E2EEAccountStore::Recovery{QByteArray(32, 'r'), QByteArray(64, 'x'), std::nullopt, QByteArray("backup")};
    devices.account(alice).passkeys.push_back(E2EEAccountStore::Passkey{1, "credential", "pub", "sig", std::nullopt});
    devices.device(device).name = QStringLiteral("Laptop");
    devices.device(device).bundle = QByteArray("bundle");
    devices.bindSession(service.createToken(alice), device);

    AttachmentStore &files = service.attachments();
    files.addFile(record.id, alice, QStringLiteral("photo"), QByteArray("sealed photo bytes"));
    // Unlike the photo, this one is given no bytes. It still counts as an attachment, which makes
    // two in all.
    files.create(record.id, alice, QStringLiteral("video"));
    files.avatars[alice] = AttachmentStore::Avatar{"image/png", QByteArray("png")};

    accountLocks(service).locks[alice] = AccountLocks::Locks{{record.id}, QStringLiteral("verifier")};
    accountLocks(service).notifySettings[alice] = Json{{"preview", false}};
}

TEST(DataFolder, KeepsEveryStoreAndTheAttachmentsAcrossARestart) {
    QTemporaryDir folder;
    LoopbackService before;
    fillEveryStore(before);
    DataFolder saved(folder.path());
    // open() and save() return an error or nothing, so false means success. The folder must be
    // opened first, as save() writes into its "files" subfolder.
    ASSERT_FALSE(saved.open());
    ASSERT_FALSE(saved.save(before));

    // A second service and a second DataFolder play the restarted process: they share nothing with
    // the first pair but the folder on disk.
    LoopbackService after;
    DataFolder loaded(folder.path());
    const auto error = loaded.load(after);
    ASSERT_FALSE(error) << error->toStdString();
    // Comparing snapshots finds what was lost between saving and loading, but a field that
    // snapshot() itself leaves out would be missing on both sides. The checks further down
    // therefore use the loaded stores directly.
    EXPECT_EQ(after.snapshot(), before.snapshot());
    EXPECT_EQ(after.accounts().snapshot(), before.accounts().snapshot());
    EXPECT_EQ(after.people().snapshot(), before.people().snapshot());
    EXPECT_EQ(after.conversations().snapshot(), before.conversations().snapshot());
    EXPECT_EQ(after.e2eeKeys().snapshot(), before.e2eeKeys().snapshot());
    EXPECT_EQ(after.e2eeAccounts().snapshot(), before.e2eeAccounts().snapshot());
    EXPECT_EQ(after.attachments().snapshot(), before.attachments().snapshot());
    EXPECT_EQ(accountLocks(after).snapshot(), accountLocks(before).snapshot());
    // Stops the test here on a wrong count, before an attachment is looked up by id.
    ASSERT_EQ(after.attachments().attachments.size(), 2u);
    EXPECT_EQ(after.attachments().attachments.at(1).bytes, "sealed photo bytes");
    // What the records mean holds too: the password signs in, new ids go on from the old ones.
    EXPECT_TRUE(after.accounts().passwordMatches(1, keptPassword));
    // Without this, a check that accepts every password would pass as well.
    EXPECT_FALSE(after.accounts().passwordMatches(1, keptPassword + QLatin1Char('!')));
    // The same step is made in both services: equal ids show that the counter was restored, not
    // started again.
    EXPECT_EQ(after.createUser(QStringLiteral("dave")), before.createUser(QStringLiteral("dave")));
    // The first service gives 2 here. A counter that began again at 1 would meet the id of the
    // loaded conversation.
    EXPECT_EQ(after.conversations().create(QStringLiteral("direct"), {1, 2}),
              before.conversations().create(QStringLiteral("direct"), {1, 2}));
    // A message posted again with its client id is still found as stored, by its sender only.
    const ConversationStore::Record &record = after.conversations().at(1);
    // Needs both the index of client ids and the messages in id order to have come back.
    const Json *stored = after.conversations().sentBefore(record, 1, Json{{"client_id", "1-1"}});
    ASSERT_NE(stored, nullptr);
    // Only one message was stored, so the first is the one expected.
    EXPECT_EQ(*stored, record.messages.front());
    // Bob used no such client id, so alice's message must not be returned to him; below, an id she
    // never sent finds nothing either.
    EXPECT_EQ(after.conversations().sentBefore(record, 2, Json{{"client_id", "1-1"}}), nullptr);
    EXPECT_EQ(after.conversations().sentBefore(record, 1, Json{{"client_id", "1-2"}}), nullptr);
}

TEST(DataFolder, AFolderThatDoesNotReadIsRefusedAndKept) {
    QTemporaryDir folder;
    DataFolder data(folder.path());
    ASSERT_FALSE(data.open());
    LoopbackService empty;
    EXPECT_FALSE(data.load(empty)) << "an empty folder starts an empty service";
    EXPECT_TRUE(empty.users().empty());

    // Three ways to fail: JSON cut off in the middle, a format number that load() does not know,
    // and the right format with contents that cannot be restored. The last one gets past the
    // format check.
    for (const QByteArray &broken : {QByteArray("{\"format\": 1, \"service\""), QByteArray("{\"format\": 99}"),
                                     QByteArray("{\"format\": 1, \"service\": {\"users\": 3}}")}) {
        SCOPED_TRACE(broken.toStdString());
        QFile file(folder.filePath(QStringLiteral("service.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        file.close();
        // A new service each round, because a failed load may have filled part of it.
        LoopbackService service;
        EXPECT_TRUE(DataFolder(folder.path()).load(service));
        // Reading the file back shows that the refused load neither rewrote nor removed it.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), broken);
    }
}

}  // namespace
