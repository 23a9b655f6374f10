/*
 * Declares the adapter that lets the sign-in screens work against `AuthState` while the real work
 * stays in `AppState`. It holds only a reference to that state, so its answers are as current as
 * the state itself. The getters answer at once; the operations return tasks that the screens
 * await.
 */
#pragma once

#include "screens/auth/auth_state.h"

class AppState;

// The sign-in screens' view of the application state.
class AppAuthState : public AuthState {
    Q_OBJECT
public:
    // The parent owns this object in the usual Qt way, but not the state, which has to live longer
    // than both this object and its running tasks.
    explicit AppAuthState(AppState &state, QObject *parent = nullptr);

    QString language() const override;
    QString serviceUrl() const override;
    bool passkeysOffered() const override;
    bool invitesAllowed() const override;
    Steps onboardingSteps(bool invited) const override;
    QString footerText() const override;
    // Also empty when the application has no update service, so a screen needs no separate test
    // before it offers the button.
    std::optional<AppUpdate> availableUpdate() const override;
    QCoro::Task<> installUpdate(UpdateView &view, AppUpdate update) override;

    QCoro::Task<bool> signupOpen() override;
    QCoro::Task<> prepareOnboarding(bool first) override;
    QCoro::Task<> login(QString email, QString password, QString emailCode, std::optional<QString> totpCode) override;
    QCoro::Task<> loginWithRecoveryKey(QString email, QString password, QString recoveryKey) override;
    QCoro::Task<bool> loginWithPasskey() override;
    QCoro::Task<> signupStart(QString email) override;
    QCoro::Task<> signupVerify(QString email, QString code) override;
    QCoro::Task<> signupFinish(QString email, QString code, QString username, QString displayName, QString password,
                               QString phone) override;
    QCoro::Task<Json> checkInvitation(QString code) override;
    QCoro::Task<> registerInvited(QString code, QString username, QString displayName, QString password,
                                  QString phone) override;
    QCoro::Task<> forgotPassword(QString email) override;
    QCoro::Task<> resetPassword(QString token, QString password, bool removePasskeys) override;
    QCoro::Task<> acceptTerms() override;
    QCoro::Task<Json> legalText(QString kind) override;

private:
    AppState &_state;
};
