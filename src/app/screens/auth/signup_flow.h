#pragma once

#include <QString>

#include <optional>

// The steps of the open sign-up and their rules: the e-mail proved with a
// code, then the profile. The screen keeps the fields and the texts; this
// keeps where the user is. No display needed.
class SignupFlow {
public:
    enum class Step { terms, email, profile };
    enum class Back { nothing, changeEmail, toTerms, toLogin };

    // The step in force; `termsListed` tells whether the list of steps holds the terms.
    Step step(bool termsListed) const;

    const std::optional<QString> &sentTo() const { return _sentTo; }
    bool emailValid() const { return _emailValid; }
    bool verified() const { return _verified; }
    bool termsAccepted() const { return _termsAccepted; }

    // A change of the e-mail text; true when the code sent before is forgotten
    // (the screen then clears the code field and the error line).
    bool emailChanged(const QString &text);
    // Whether "signup_send_code" may run, and whether a 6-digit check may start.
    bool canSend(bool busy) const { return !busy && _emailValid; }
    bool canVerify(const QString &code) const { return _sentTo && code.trimmed().size() == 6; }

    void codeSent(const QString &email) { _sentTo = email.trimmed(); }
    void setVerified(bool on) { _verified = on; }
    void acceptTerms() { _termsAccepted = true; }
    // The service refused the code at creation: back to the e-mail step, address kept.
    void codeRefused() { _verified = false; }

    // The back request; it changes the step itself when it stays on the screen.
    Back back(bool busy, bool termsListed);

private:
    std::optional<QString> _sentTo;
    bool _emailValid = false;
    bool _verified = false;
    bool _termsAccepted = false;
};
