#pragma once

#include "e2ee_setup_fixture.h"

#include "screens/encryption/e2ee_screen.h"

// Another computer over the same service: its own data and secrets, no
// window; it is driven through its application state.
class OtherComputer {
public:
    OtherComputer(LoopbackService &service, FakeClock &clock) {
        AppState::Options options;
        options.localFolder = _folder.filePath(QStringLiteral("local"));
        options.systemLocales = QStringList{QStringLiteral("en")};
        _core = std::make_unique<AppCore>(Preferences::openFile(_folder.filePath(QStringLiteral("prefs.ini"))), _secrets,
                                          service.baseUrl(), clock, options);
        _core->start();
        waitUntil([&] { return _core->state().ready(); });
    }
    ~OtherComputer() {
        if (state().loggedIn())
            waitUntil([&] { return state().realtimeConnected() && !state().syncing(); });
        runTask(_core->state().dispose());
    }

    AppState &state() { return _core->state(); }

private:
    QTemporaryDir _folder;
    MemorySecureStorage _secrets;
    std::unique_ptr<AppCore> _core;
};

// The encryption page and its dialogs over the real application state: an
// account with keys on this computer, which has passed the set-up gate.
class EncryptionScreens : public EncryptionSetupScreens {
protected:
    // Signs up the account here with its keys and secret code; answers the recovery key.
    QString accountWithKeys(const QString &language = QStringLiteral("en"), QSize size = {1200, 800}) {
        newAccount(false, language);
        start(language, {}, size);
        signIn();
        click(QStringLiteral("e2ee-setup-create"));
        const QString key = confirmRecoveryKey();
        EXPECT_TRUE(waitUntil([&] { return path() == u"/"; })) << path().toStdString();
        return key;
    }

    // The account signed in on another computer, which then waits for approval.
    std::unique_ptr<OtherComputer> secondComputer() {
        auto other = std::make_unique<OtherComputer>(service, clock);
        runTask(other->state().login(email, password, QString()));
        waitUntil([&] { return other->state().e2ee().status() == E2EEStatus::waitingApproval; });
        return other;
    }

    // Clicks a control once it is enabled: the page disables its controls
    // while one of its operations runs.
    void clickWhenEnabled(const QString &key) {
        ASSERT_TRUE(waitUntil([&] {
            auto *button = find<QAbstractButton>(key);
            return button && button->isEnabled();
        })) << key.toStdString();
        click(key);
    }

    // Opens the encryption page from the footer under the conversations,
    // pinned under them in a wide window.
    E2EEScreen *openPage() {
        // The footer has no height until the status is known.
        EXPECT_TRUE(waitUntil([&] {
            QWidget *footer = find(QStringLiteral("e2ee-footer"));
            return footer && footer->height() > 0;
        }));
        click(QStringLiteral("e2ee-footer"));
        return waitFor<E2EEScreen>(QStringLiteral("e2ee-screen"));
    }
};
