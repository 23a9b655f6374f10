#pragma once

#include "screens/auth/login_flow.h"
#include "screens/auth/rebuilt_screen.h"

#include <QCoroTask>

#include <optional>

namespace toolkit {
class Router;
}

// The signed-out entry at "/login": e-mail and password, then, when the
// service asks, a TOTP or e-mailed code or the recovery key instead; links to
// the sign-up and forgotten-password screens; the version line at its foot.
// A successful sign-in starts the session; the router's guards then leave.
class LoginScreen : public RebuiltScreen {
    Q_OBJECT
public:
    LoginScreen(AuthState &state, toolkit::Router &router, QWidget *parent = nullptr);

    const LoginFlow &flow() const { return _flow; }
    bool busy() const { return _busy; }
    bool signupOpen() const { return _signupOpen; }
    const std::optional<QString> &error() const { return _error; }

    QCoro::Task<> _submit(bool resend = false);
    QCoro::Task<> _passkey();

protected:
    QWidget *build() override;

private:
    QCoro::Task<> _open();
    void setRecoveryMode(bool on);

    toolkit::Router &_router;
    LoginFlow _flow;
    LoginFlow::Input _input;
    bool _busy = false;
    std::optional<QString> _error;
    bool _signupOpen = false;
    bool _passkeysAvailable = false;
    bool _focusSecond = false;
};
