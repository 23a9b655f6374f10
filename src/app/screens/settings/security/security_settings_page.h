#pragma once

#include "screens/settings/live_settings_page.h"

// The sign-in methods, the security alerts and the encryption status of the
// account, drawn anew at every change of the state.
class SecuritySettingsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit SecuritySettingsPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    bool suggestsPasskey() const;
    QList<QWidget *> signIn();
    QList<QWidget *> alerts();
    QList<QWidget *> encryption();
};
