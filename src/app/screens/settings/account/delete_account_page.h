#pragma once

#include "widgets/settings_page.h"

#include <QCoroTask>

class AppState;
class KitButton;
class PasswordField;

// Deleting the account: what goes with it, the password, and the button that
// asks for the deletion once confirmed. Once the service has accepted it, the
// user learns when it takes effect and the session on this device ends.
class DeleteAccountPage : public SettingsPage {
    Q_OBJECT
public:
    explicit DeleteAccountPage(AppState &state, QWidget *parent = nullptr);

    bool busy() const { return _busy; }

private:
    void refresh();
    void start();
    QCoro::Task<> _delete();

    AppState &_state;
    PasswordField *_password;
    KitButton *_button;
    bool _busy = false;
};
