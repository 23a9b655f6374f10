#pragma once

#include "auth_screen_fixture.h"

#include "account_store.h"
#include "e2ee_device_routes.h"
#include "crypto/e2ee_service.h"
#include "screens/encryption/e2ee_setup_screen.h"

// The encryption set-up gate over the real application state and the
// loopback service: an account whose encryption is required, signed in on
// this device, with helpers that act through the gate's controls.
class EncryptionSetupScreens : public AuthScreens {
protected:
    // An account that has just signed up elsewhere, in a language; with
    // `mustChooseCode` this device was told to have it choose a secret code.
    qint64 newAccount(bool mustChooseCode, const QString &language = QStringLiteral("en")) {
        const qint64 id = service.accounts().createAccount(email, QStringLiteral("nora"), QStringLiteral("Nora"),
                                                           password, 0);
        service.user(id)["locale"] = language.toStdString();
        if (mustChooseCode) {
            auto prefs = Preferences::openFile(folder.filePath(QStringLiteral("prefs.ini")));
            prefs->setInt(QStringLiteral("secret_code_required"), id);
            prefs->sync();
        }
        return id;
    }

    void signIn() { runTask(state().login(email, password, QString())); }

    // Signs out and in again: this device then waits for its approval.
    void signInAgain() {
        runTask(state().logout());
        ASSERT_TRUE(waitUntil([&] { return path() == u"/login"; }));
        signIn();
        ASSERT_TRUE(waitUntil([&] { return view() == SetupView::waiting; }));
    }

    // Starts, makes the keys on this device and confirms their recovery key,
    // then signs in again: the device waits for approval. Answers the key.
    QString makeKeysThenSignInAgain() {
        start();
        signIn();
        click(QStringLiteral("e2ee-setup-create"));
        const QString key = confirmRecoveryKey();
        EXPECT_TRUE(waitUntil([&] { return path() == u"/"; })) << path().toStdString();
        signInAgain();
        return key;
    }

    E2EESetupScreen *screen() { return find<E2EESetupScreen>(QStringLiteral("e2ee-setup-screen")); }
    std::optional<SetupView> view() {
        E2EESetupScreen *shown = screen();
        return shown ? std::optional(shown->view()) : std::nullopt;
    }

    // Retypes the last group of the recovery key on show and closes the
    // dialog; answers the key.
    QString confirmRecoveryKey() {
        auto *key = waitFor<QLabel>(QStringLiteral("recovery-key-text"));
        if (!key)
            return {};
        const QString text = key->text();
        type(QStringLiteral("recovery-key-confirm"), text.section(QLatin1Char('-'), -1));
        click(QStringLiteral("recovery-key-done"));
        return text;
    }

    // Closes the application and starts it again on the same data.
    void restart(const QString &language = QStringLiteral("en")) {
        waitUntil([&] { return state().realtimeConnected() && !state().syncing(); });
        window.reset();
        runTask(core->state().dispose());
        core.reset();
        start(language);
    }

    const QString email = QStringLiteral("nora@velmora.test");
    const QString password = QStringLiteral("Gl4cier-Harbour-71");
};
