/*
 * Gives tests a set of accounts around one loopback service, each with its own REST client, a
 * local store on disk and an encryption service that loads and saves its state through that store.
 * account() creates the user, publishes its keys and saves them, and start() then restores an
 * encryption service from the store. send() and open() drive that service, and runTask lets them
 * return plain values. The callbacks from loader() and persister() point back to their store, so
 * the store must outlive the service that uses them.
 */
#include "e2ee_fixture.h"

#include "api/api_exception.h"
#include "conversation_routes.h"
#include "crypto/signed_inputs.h"
#include "e2ee_routes.h"
#include "run_task.h"
#include "test_keys.h"

#include <QScopeGuard>

#include <stdexcept>

namespace {
const QString e2eeEntry = QStringLiteral("e2ee");
} // namespace

EncryptedAccountStore::EncryptedAccountStore(const QString &folder)
    : _preferences(Preferences::openFile(folder + QStringLiteral("-preferences.json"))) {
    // Opened in the body, once _preferences and _secrets exist. Both are declared before _db, so
    // this handle to the database is released before they are.
    _db = runTask(LocalDb::open(*_preferences, _secrets, Clock::system(), LocalDb::OpenOptions{.folder = folder}));
    if (!_db)
        throw std::runtime_error("local store not opened");
}

EncryptedAccountStore::~EncryptedAccountStore() = default;

E2EEService::Load EncryptedAccountStore::loader() {
    // An entry that was never written loads as a null Json, not as an error.
    return [this]() -> QCoro::Task<Json> { co_return (co_await _db->readJson(e2eeEntry)).value_or(Json()); };
}

E2EEService::Persist EncryptedAccountStore::persister() {
    return [this](Json document) -> QCoro::Task<> {
        // Counted before anything is awaited, so writes includes attempts that then fail.
        ++writes;
        ++_writesUnderWay;
        // The guard lowers the count on return and on an exception alike; without it a failed
        // write would keep settle() waiting until its timeout.
        const auto landed = qScopeGuard([this] { --_writesUnderWay; });
        // The exchange clears the flag as it is read, so one request for a failure hits one write
        // and the next goes through.
        if (std::exchange(failNextWrite, false))
            throw std::runtime_error("disque plein");
        co_await _db->writeJson(e2eeEntry, document);
    };
}

bool EncryptedAccountStore::settle() const { return waitUntil([this] { return _writesUnderWay == 0; }); }

Json EncryptedAccountStore::read() const {
    if (!settle())
        throw std::runtime_error("writes of the encryption service did not land");
    return runTask(_db->readJson(e2eeEntry)).value_or(Json());
}

// Goes straight to the database, so writes is not raised and failNextWrite stays set.
void EncryptedAccountStore::write(const Json &document) const { runTask(_db->writeJson(e2eeEntry, document)); }

E2EETest::E2EETest() { EXPECT_TRUE(service.listen()); }

E2EETest::~E2EETest() {
    for (const TestAccount &account : accounts) {
        // The store is still null when account() threw before creating it.
        if (account.store) {
            EXPECT_TRUE(account.store->settle());
        }
    }
}

TestAccount &E2EETest::account(const QString &name, bool withKeys) {
    // The elements of a std::list do not move, so references handed out earlier stay valid when
    // more accounts are added.
    auto &account = accounts.emplace_back();
    account.userId = service.createUser(name);
    account.client = std::make_unique<ApiClient>(service.baseUrl());
    account.client->token = service.createToken(account.userId);
    account.store = std::make_unique<EncryptedAccountStore>(folder.filePath(name));
    if (withKeys) {
        const auto keys = TestKeys::publish(service, account.userId);
        account.identity = keys.identity;
        account.userKey = keys.userKey;
        account.deviceSigning = keys.deviceSigning;
        account.deviceId = keys.deviceId;
        // Has to come before start(), which restores the service from this entry.
        account.store->write(keys.savedState());
    }
    start(account);
    return account;
}

void E2EETest::start(TestAccount &account) {
    // A service that goes while its write is under way would be resumed after it is gone.
    EXPECT_TRUE(account.store->settle());
    // The former service goes here with its in-memory state; the new one knows only what the store
    // holds.
    account.e2ee = std::make_unique<E2EEService>(*account.client, account.store->loader(), account.store->persister(),
                                                 clock);
    account.e2ee->myId = account.userId;
    runTask(account.e2ee->restore());
}

// Changes what the service publishes and the keys noted in the TestAccount. The account's running
// encryption service and its store keep the old identity.
void E2EETest::replaceIdentity(TestAccount &account, qint64 generation) {
    account.identity = SigningKey::generate();
    account.userKey = AgreementKey::generate();
    auto &published = service.e2eeKeys().account(account.userId);
    published.identityPub = account.identity->publicKey();
    const auto userPublic = account.userKey->publicKey();
    published.userKey = E2EEDirectory::UserKey{
        generation, userPublic, account.identity->sign(userKeySigInput(account.userId, generation, userPublic))};
}

qint64 E2EETest::conversation(const QList<TestAccount *> &members) {
    QList<qint64> ids;
    for (const auto *member : members)
        ids.append(member->userId);
    return service.conversations().create(QStringLiteral("group"), ids, QStringLiteral("test"));
}

Conversation E2EETest::conversationOf(TestAccount &viewer, qint64 conversationId) {
    return Conversation::fromJson(
        runTask(viewer.client->get(QStringLiteral("/api/conversations/%1").arg(conversationId))));
}

Message E2EETest::send(TestAccount &from, qint64 conversationId, const QString &text) {
    auto conversation = conversationOf(from, conversationId);
    // One id serves both sealing attempts and the request body, so envelope and message agree on
    // it.
    const auto clientId = QStringLiteral("c-%1").arg(_nextClientId++);
    Json envelope;
    try {
        envelope = from.e2ee->seal(conversation, textPayload(text), clientId, QStringLiteral("text"));
    } catch (const ApiException &error) {
        if (error.error != QStringLiteral("key_rotation_needed"))
            throw;
        // The second attempt must use the conversation that newEpoch() returns, as the one fetched
        // above still has the old epoch. If sealing fails again, the exception reaches the test.
        conversation = Conversation::fromJson(runTask(from.e2ee->newEpoch(conversation)));
        envelope = from.e2ee->seal(conversation, textPayload(text), clientId, QStringLiteral("text"));
    }
    const Json body = {{"client_id", clientId.toStdString()}, {"kind", "text"}, {"e2ee", envelope}};
    return Message::fromJson(
        runTask(from.client->post(QStringLiteral("/api/conversations/%1/messages").arg(conversationId), body)));
}

std::optional<Json> E2EETest::open(TestAccount &reader, const Message &message) {
    return runTask(reader.e2ee->open(message));
}

Json E2EETest::textPayload(const QString &text) {
    return {{"text", text.toStdString()}, {"attachments", Json::array()}};
}

std::vector<Json> E2EETest::wrapsFor(qint64 conversationId, qint64 epoch, qint64 userId) {
    std::vector<Json> found;
    for (const Json &wrap : service.conversations().at(conversationId).wraps[epoch]) {
        if (wrap["user_id"] == Json(userId))
            found.push_back(wrap);
    }
    return found;
}
