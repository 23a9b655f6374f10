#pragma once

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/conversation.h"
#include "api/message.h"
#include "crypto/e2ee_service.h"
#include "crypto/key_pairs.h"
#include "fake_clock.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "storage/local_db.h"
#include "storage/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <list>
#include <memory>

// One account's encrypted local store (a LocalDb in a folder of its own, its
// key in memory), reached by the encryption service through the load and
// persist callbacks as the application state hands them over.
class EncryptedAccountStore {
public:
    explicit EncryptedAccountStore(const QString &folder);
    ~EncryptedAccountStore();

    E2EEService::Load loader();
    E2EEService::Persist persister();

    // The saved "e2ee" entry once the writes under way have landed; null when
    // nothing was written.
    Json read() const;
    void write(const Json &document) const;

    // Spins the event loop until no write of the service is under way (the
    // store's file work is asynchronous; writes nobody awaits land later).
    // False when some write is still under way after 10 s.
    bool settle() const;

    int writes = 0;
    // Makes the next write fail.
    bool failNextWrite = false;

private:
    int _writesUnderWay = 0;
    std::unique_ptr<Preferences> _preferences;
    MemorySecureStorage _secrets;
    std::shared_ptr<LocalDb> _db;
};

// A user of the loopback service with its own REST client, local store and
// encryption service.
struct TestAccount {
    qint64 userId = 0;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<EncryptedAccountStore> store;
    std::unique_ptr<E2EEService> e2ee;
    // The account's keys as the test made them (none for an account without keys).
    std::optional<SigningKey> identity;
    std::optional<AgreementKey> userKey;
    std::optional<SigningKey> deviceSigning;
    qint64 deviceId = 0;
};

// Several accounts against one loopback service.
class E2EETest : public ::testing::Test {
protected:
    E2EETest();
    // Lets every account's writes land before the services go.
    ~E2EETest() override;

    // A new user with a token. With keys: an identity key, a user key of
    // generation 1 and a device approved by the identity, published on the
    // service and saved in the account's local store; the service is started.
    TestAccount &account(const QString &name, bool withKeys = true);
    // A new encryption service over the account's local store, restored.
    void start(TestAccount &account);
    // Publishes a new identity key and user key for the account, as a reset
    // on another device would; its devices keep their old approvals.
    void replaceIdentity(TestAccount &account, qint64 generation = 2);

    qint64 conversation(const QList<TestAccount *> &members);
    Conversation conversationOf(TestAccount &viewer, qint64 conversationId);
    // Seals a text and posts it; makes a new epoch first when the sender has
    // no key for the current one.
    Message send(TestAccount &from, qint64 conversationId, const QString &text);
    std::optional<Json> open(TestAccount &reader, const Message &message);
    static Json textPayload(const QString &text);

    // The wraps that the service keeps for one member and epoch.
    std::vector<Json> wrapsFor(qint64 conversationId, qint64 epoch, qint64 userId);
    std::size_t requestsTo(const QString &path) const { return service.requestsTo(path).size(); }

    LoopbackService service;
    FakeClock clock;
    QTemporaryDir folder;
    std::list<TestAccount> accounts;
    int _nextClientId = 1;
};

// The error code of the ApiException that the action throws, or a note that it threw none.
template <typename Action>
QString apiErrorOf(Action &&action) {
    try {
        action();
    } catch (const ApiException &error) {
        return error.error;
    }
    return QStringLiteral("(nothing thrown)");
}
