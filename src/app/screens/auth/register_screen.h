#pragma once

#include "api/json.h"
#include "screens/auth/profile_fields.h"
#include "screens/auth/rebuilt_screen.h"

#include <QCoroTask>

#include <optional>

namespace toolkit {
class Router;
}

// The sign-up by invitation at "/invite/:code": the invitation names the
// address, so after the terms step (when the service has terms) only the
// profile remains. Creating the account signs in.
class RegisterScreen : public RebuiltScreen {
    Q_OBJECT
public:
    RegisterScreen(AuthState &state, toolkit::Router &router, QString code, QWidget *parent = nullptr);

    const std::optional<Json> &invitation() const { return _invitation; }
    const std::optional<QString> &invitationError() const { return _invitationError; }
    const std::optional<QString> &error() const { return _error; }

    QCoro::Task<> _submit();

protected:
    QWidget *build() override;

private:
    QCoro::Task<> _check();

    toolkit::Router &_router;
    QString _code;
    std::optional<Json> _invitation;
    std::optional<QString> _invitationError;
    ProfileTexts _profile;
    bool _termsAccepted = false;
    bool _showFieldErrors = false;
    bool _busy = false;
    std::optional<QString> _error;
};
