#pragma once

#include "screens/auth/rebuilt_screen.h"

#include <QCoroTask>

#include <optional>

namespace toolkit {
class Router;
}

// "/forgot": asks the service to e-mail a reset link to the address.
class ForgotPasswordScreen : public RebuiltScreen {
    Q_OBJECT
public:
    ForgotPasswordScreen(AuthState &state, toolkit::Router &router, std::optional<QString> email,
                         QWidget *parent = nullptr);

    bool sent() const { return _sent; }
    QCoro::Task<> _send();

protected:
    QWidget *build() override;

private:
    toolkit::Router &_router;
    QString _email;
    bool _sent = false;
    bool _busy = false;
    std::optional<QString> _error;
};

// "/reset-password/:token": sets a new password, optionally removing the
// account's passkeys; it does not sign in.
class ResetPasswordScreen : public RebuiltScreen {
    Q_OBJECT
public:
    ResetPasswordScreen(AuthState &state, toolkit::Router &router, QString token, QWidget *parent = nullptr);

    bool done() const { return _done; }
    QCoro::Task<> _submit();

protected:
    QWidget *build() override;

private:
    toolkit::Router &_router;
    QString _token;
    QString _password;
    QString _confirmation;
    bool _removePasskeys = false;
    bool _done = false;
    std::optional<QString> _error;
};
