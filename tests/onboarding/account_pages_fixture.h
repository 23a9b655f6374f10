#pragma once

#include "onboarding_fixture.h"

#include "screens/lock/app_lock_access.h"

#include <QDialog>

// A new account past its onboarding, with its encryption keys and the secret
// code "2580", and one of its settings pages in the window.
class AccountPages : public OnboardingScreens {
protected:
    static inline const QString secretCode = QStringLiteral("2580");

    // Signs up and finishes the onboarding; answers the recovery key.
    QString signedIn(const QString &language = QStringLiteral("en"), bool dark = false) {
        start(language, dark);
        signUp();
        runTask(state().setLocale(language));
        access = std::make_unique<AppLockAccess>(state());
        return withKeys();
    }
    // The new account makes its keys, its secret code and ends its onboarding.
    QString withKeys() {
        runTask(state().setRecoveryKeyUnconfirmed(true));
        const QString key = runTask(state().activateE2EE());
        runTask(state().setRecoveryKeyUnconfirmed(false));
        runTask(state().setLockCode(secretCode));
        runTask(state().nextOnboardingStep(OnboardingStep::totp));
        return key;
    }

    // The secret code typed into the identity check that guards an action.
    void passIdentityCheck() {
        auto *field = waitFor<QLineEdit>(QStringLiteral("secretField"));
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, secretCode);
        click(QStringLiteral("submitButton"));
    }
    void clickRow(const QString &key) {
        QWidget *row = waitFor(key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
    // The body of the last request to the path.
    Json lastBody(const QString &path) {
        const auto requests = service.requestsTo(path);
        return requests.empty() ? Json() : Json::parse(requests.back().body.toStdString());
    }
    QString currentTotp() {
        return AccountStore::totpCode(service.accounts().totpSecrets.at(me()), QDateTime::currentDateTimeUtc());
    }
    QString shownText(const QString &key) {
        auto *label = find<QLabel>(key);
        return label ? label->text() : QString();
    }
    // Whether a label of the window reads the text.
    bool shows(const QString &text) {
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    std::unique_ptr<AppLockAccess> access;
};
