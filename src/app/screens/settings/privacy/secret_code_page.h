#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

// The secret code that locks chosen conversations and the application: whether
// one is set, making or changing it, and where it is used.
class SecretCodePage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit SecretCodePage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    QCoro::Task<> _change();
    QCoro::Task<> _create();
};
