#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The dialogs of the two-factor and passkey pages. Each answers what was
// typed when confirmed, or none when it was cancelled or closed otherwise.

// Set-up of two-factor sign-in: the QR code of the provisioning URI, the
// secret for typing by hand, and the first code (as typed).
QCoro::Task<std::optional<QString>> askTotpSetup(QWidget *context, QString uri, QString secret);

// Turning two-factor sign-in off: the password with either a current code or,
// when the authenticator is lost, the recovery key.
struct TotpDisableAnswer {
    QString password;
    QString code;
    std::optional<QString> recoveryKey;  // set when the recovery key was chosen
};
QCoro::Task<std::optional<TotpDisableAnswer>> askTotpDisable(QWidget *context, bool admin);

// A passkey's new name (at most 60 characters), starting from its current one.
QCoro::Task<std::optional<QString>> askPasskeyName(QWidget *context, QString name);

// Whether to remove the named passkey.
QCoro::Task<bool> askPasskeyRemoval(QWidget *context, QString name);
