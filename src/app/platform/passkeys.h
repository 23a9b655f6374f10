#pragma once

#include "api/json_fwd.h"
#include "platform/passkey_exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// A passkey assertion, as sign-in and key unlocking use it.
struct PasskeyAnswer {
    QByteArray credentialId;
    QByteArray clientData;
    QByteArray authenticatorData;
    QByteArray signature;
    std::optional<QByteArray> userHandle;
    // The PRF secret (32 bytes); it never leaves the device.
    std::optional<QByteArray> prfSecret;

    // What the service is sent: standard Base64 values, without the secret.
    Json toJson() const;
};

// A new passkey's registration.
struct PasskeyCreated {
    QByteArray credentialId;
    QByteArray clientData;
    QByteArray attestationObject;
    bool prfEnabled = false;
    std::optional<QByteArray> prfSecret;
};

// The layer between the account's passkey operations and the system's
// authenticator: the WebAuthn requests in their JSON form and the reading of
// the answers. This desktop has no authenticator to ask, so every request
// ends with "unavailable" once it has been built.
class Passkeys {
public:
    static constexpr int timeoutMs = 180000;

    static QCoro::Task<bool> available();
    static QCoro::Task<PasskeyAnswer> get(QString rpId, QByteArray challenge,
                                          std::optional<QByteArray> credentialId = std::nullopt);
    // From the service's answer to the start of a registration.
    static QCoro::Task<PasskeyCreated> create(Json start);

    static Json requestOptions(const QString &rpId, const QByteArray &challenge, const QByteArray &salt,
                               const std::optional<QByteArray> &credentialId);
    // Throws PasskeyException "error" when the start answer's values are not
    // well-formed.
    static Json creationOptions(const Json &start, const QByteArray &salt);
    // Throw PasskeyException "error" for a missing or ill-typed field.
    static PasskeyAnswer parseAnswer(const Json &answer);
    static PasskeyCreated parseCreated(const Json &answer);

    // Base64url without padding, and back (none for text that is not Base64url).
    static QString b64u(const QByteArray &bytes);
    static std::optional<QByteArray> unb64u(const QString &text);

private:
    static Json _prf(const QByteArray &salt);
    static QCoro::Task<Json> _call(QString method, Json options);
    static std::optional<QByteArray> _secret(const Json &answer);
};

// Confirms the user's presence before a sensitive action of the chat lock.
namespace DeviceAuth {
// "ok", "cancelled", or another status when the device cannot confirm:
// "unavailable" here, where the desktop offers no such check.
QCoro::Task<QString> authenticate(QString fallbackLabel, QString reason);
} // namespace DeviceAuth
