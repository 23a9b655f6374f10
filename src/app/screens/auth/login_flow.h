#pragma once

#include <QString>

#include <optional>

// What the log-in screen holds besides its fields, and the rules of its
// submit: which input is missing, what goes to the service, and how a
// refusal moves the screen on. No display needed.
class LoginFlow {
public:
    struct Input {
        QString email;
        QString password;
        QString code;
        QString recoveryKey;
    };
    struct Request {
        QString email;
        QString password;
        QString emailCode;
        std::optional<QString> totpCode;
    };
    // What the screen does after the service refused a sign-in.
    enum class Refusal {
        secondStep,  // the second step shows (now or still)
        codeResent,  // the code field is cleared and "login_email_sent" shows
        error,       // the failure's text becomes the error line
    };

    bool secondStep() const { return _secondStep; }
    bool emailCode() const { return _emailCode; }
    bool recoveryMode() const { return _recoveryMode; }

    // The translation key of the missing input, or none.
    std::optional<QString> missing(const Input &input, bool resend) const;
    // Whether the submit goes the recovery-key way.
    bool usesRecoveryKey() const { return _secondStep && _recoveryMode; }
    Request request(const Input &input, bool resend) const;
    // Moves on after a refusal with the service's code.
    Refusal refused(const QString &code, bool resend);
    // The links of the second step.
    void setRecoveryMode(bool on) { _recoveryMode = on; }

private:
    bool _secondStep = false;
    bool _emailCode = false;
    bool _recoveryMode = false;
};
