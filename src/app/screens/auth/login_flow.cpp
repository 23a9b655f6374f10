/*
 * Decides what a log-in submit needs, what it sends and where a refusal leads. The service's
 * refusals switch the second step on, and no method here switches it off again.
 */
#include "screens/auth/login_flow.h"

// Trimming serves the test only: an address of blanks is missing, a password of blanks is not. A
// resend needs no code.
std::optional<QString> LoginFlow::missing(const Input &input, bool resend) const {
    if (input.email.trimmed().isEmpty() || input.password.isEmpty())
        return QStringLiteral("login_missing");
    if (!_secondStep || resend)
        return std::nullopt;
    if (_recoveryMode && input.recoveryKey.trimmed().isEmpty())
        return QStringLiteral("login_recovery_missing");
    if (!_recoveryMode && input.code.trimmed().isEmpty())
        return QStringLiteral("login_code_missing");
    return std::nullopt;
}

LoginFlow::Request LoginFlow::request(const Input &input, bool resend) const {
    Request request{input.email, input.password, {}, std::nullopt};
    if (_emailCode && !resend)
        request.emailCode = input.code;
    if (_secondStep && !_emailCode)
        request.totpCode = input.code;
    return request;
}

// An unknown code changes nothing, so a wrong second code leaves its step open.
LoginFlow::Refusal LoginFlow::refused(const QString &code, bool resend) {
    if (code == u"totp_required") {
        _secondStep = true;
        return Refusal::secondStep;
    }
    if (code == u"email_code_required") {
        _emailCode = true;
        _secondStep = true;
        return resend ? Refusal::codeResent : Refusal::secondStep;
    }
    return Refusal::error;
}
