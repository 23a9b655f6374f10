#pragma once

#include "account_store.h"
#include "api_failure.h"
#include "e2ee_device_routes.h"
#include "state_fixture.h"

#include "crypto/crockford_base32.h"
#include "crypto/hpke.h"
#include "crypto/key_pairs.h"
#include "crypto/recovery_key.h"

#include "platform/file_dialogs.h"

// A signed-out state over the loopback service, whose first account
// ("alice") has a password; the save dialog answers with a file in the
// test's folder and records the name it proposed.
class AccountTest : public StateTest {
protected:
    class SaveDialog : public FileDialogs {
    public:
        explicit SaveDialog(QString folder) : _folder(std::move(folder)) {}
        QCoro::Task<QStringList> openFiles(Filter) override { co_return QStringList(); }
        QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override {
            proposed.append(suggestedName);
            co_return _folder + QStringLiteral("/saved.json");
        }
        QStringList proposed;

    private:
        QString _folder;
    };

    AccountTest() {
        service.accounts().setPassword(userId, password);
        FileDialogs::replace(&dialog);
    }
    ~AccountTest() override { FileDialogs::replace(nullptr); }

    AccountStore &accounts() { return service.accounts(); }

    // A recovery key registered for alice; its text.
    QString registerRecoveryKey() {
        const QByteArray secret = newRecoverySecret();
        E2EEAccountStore::Recovery recovery;
        recovery.publicKey = deriveKeyPair(secret).publicKey();
        service.e2eeAccounts().account(userId).recovery = recovery;
        return formatBase32(secret);
    }

    // The last body sent to the path.
    Json lastBody(const QString &path) const {
        const auto requests = service.requestsTo(path);
        return requests.empty() ? Json() : requests.back().json();
    }

    // Signs in as alice through the service and waits for the session to settle.
    void logIn() {
        runTask(state->login(email, password, QString()));
        ASSERT_TRUE(waitUntil([this] { return state->realtimeConnected() && !state->syncing(); }));
    }

    const QString email = QStringLiteral("alice@velmora.test");
    const QString password = QStringLiteral("correct horse battery");
    SaveDialog dialog{root.path()};
};
