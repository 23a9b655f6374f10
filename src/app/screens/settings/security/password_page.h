#pragma once

#include "widgets/settings_page.h"

#include <QCoroTask>
#include <QPointer>

class AppState;
class KitButton;
class PasswordField;

// Changing the account password: the current one, the new one with its
// strength, and the new one again. The device checks only that the two new
// ones match and that the new one is strong enough; the service checks the
// current one. The page closes once the password has changed.
class PasswordPage : public SettingsPage {
    Q_OBJECT
public:
    explicit PasswordPage(AppState &state, QWidget *parent = nullptr);

    bool busy() const { return _busy; }

    // The local check's message key, or empty when the new password may be sent.
    static QString refusal(const QString &newPassword, const QString &confirmation);

private:
    void save();
    QCoro::Task<> _save();
    void setBusy(bool busy);

    AppState &_state;
    PasswordField *_current;
    PasswordField *_new;
    PasswordField *_confirm;
    KitButton *_button;
    bool _busy = false;
};
