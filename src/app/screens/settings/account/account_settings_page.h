#pragma once

#include "screens/settings/live_settings_page.h"
#include "widgets/settings_row.h"

// The account itself: the e-mail address and the plan, the data export, the
// legal documents while the account has terms to accept, and its deletion.
class AccountSettingsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit AccountSettingsPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    SettingsRow *row(const QString &id, SettingsRow::Options options);
};
