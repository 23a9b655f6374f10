#pragma once

#include "api/json_fwd.h"
#include "platform/update_service.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// What the signed-out screens and the terms pages read of the application
// state and the operations they call. The application state provides it and
// tells of every change with `changed`.
class AuthState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AuthState() override;

    // The interface language code and the service's base address.
    virtual QString language() const = 0;
    virtual QString serviceUrl() const = 0;
    // The sign-up options the last `signupOpen` recorded.
    virtual bool passkeysOffered() const = 0;
    virtual bool invitesAllowed() const = 0;
    // The steps of a new account: whether the terms come first, and how many in all.
    struct Steps {
        bool terms = false;
        int total = 1;
    };
    virtual Steps onboardingSteps(bool invited) const = 0;
    // The footer line of the application, under the version.
    virtual QString footerText() const = 0;
    // The newer build that the update check found; none while none is known.
    virtual std::optional<AppUpdate> availableUpdate() const = 0;
    // Fetches the update's package and shows it, asking through the view.
    virtual QCoro::Task<> installUpdate(UpdateView &view, AppUpdate update) = 0;

    virtual QCoro::Task<bool> signupOpen() = 0;
    virtual QCoro::Task<> prepareOnboarding(bool first) = 0;
    virtual QCoro::Task<> login(QString email, QString password, QString emailCode,
                                std::optional<QString> totpCode) = 0;
    virtual QCoro::Task<> loginWithRecoveryKey(QString email, QString password, QString recoveryKey) = 0;
    // True when the passkey also unlocked the encryption keys on this device.
    virtual QCoro::Task<bool> loginWithPasskey() = 0;
    virtual QCoro::Task<> signupStart(QString email) = 0;
    virtual QCoro::Task<> signupVerify(QString email, QString code) = 0;
    virtual QCoro::Task<> signupFinish(QString email, QString code, QString username, QString displayName,
                                       QString password, QString phone) = 0;
    virtual QCoro::Task<Json> checkInvitation(QString code) = 0;
    virtual QCoro::Task<> registerInvited(QString code, QString username, QString displayName, QString password,
                                          QString phone) = 0;
    virtual QCoro::Task<> forgotPassword(QString email) = 0;
    virtual QCoro::Task<> resetPassword(QString token, QString password, bool removePasskeys) = 0;
    virtual QCoro::Task<> acceptTerms() = 0;
    virtual QCoro::Task<Json> legalText(QString kind) = 0;

Q_SIGNALS:
    void changed();
};
