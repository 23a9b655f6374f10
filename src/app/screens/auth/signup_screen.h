#pragma once

#include "screens/auth/profile_fields.h"
#include "screens/auth/rebuilt_screen.h"
#include "screens/auth/signup_flow.h"
#include "toolkit/back_dispatcher.h"

#include <QCoroTask>

#include <optional>

namespace toolkit {
class Router;
}

// The open sign-up at "/signup": the terms step when the service has terms,
// the e-mail proved with a 6-digit code, then the profile. Creating the
// account signs in; the router's guards then take over. The window's back
// request steps back inside the screen.
class SignupScreen : public RebuiltScreen {
    Q_OBJECT
public:
    SignupScreen(AuthState &state, toolkit::Router &router, QWidget *parent = nullptr);

    const SignupFlow &flow() const { return _flow; }
    const std::optional<QString> &error() const { return _error; }

    QCoro::Task<> _sendCode();
    QCoro::Task<> _verify();
    QCoro::Task<> _create();
    void _back();

protected:
    QWidget *build() override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *emailStep(int number, int total);
    QWidget *profileStep(int number, int total);

    toolkit::Router &_router;
    SignupFlow _flow;
    QString _email;
    QString _code;
    ProfileTexts _profile;
    bool _showFieldErrors = false;
    bool _busy = false;
    bool _verifying = false;
    std::optional<QString> _error;
    bool _focusCode = false;
    toolkit::BackDispatcher::Registration _backRequest;
};
