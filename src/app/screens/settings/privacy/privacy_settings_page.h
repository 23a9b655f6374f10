#pragma once

#include "screens/settings/live_settings_page.h"
#include "widgets/settings_row.h"

#include <QCoroTask>

// Who sees what of the account, the receipts and typing marks, the default
// time of disappearing messages, who may reach the user, and the locks; drawn
// anew at every change of the state. Without the privacy choices only the
// blocked users and the locks show.
class PrivacySettingsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit PrivacySettingsPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    // The row of a registry entry, keyed "privacy-" followed by its id.
    SettingsRow *row(const QString &id, const QString &subtitle, std::function<void()> tap);
    SettingsRow *audienceRow(const QString &id, const QString &key);
    QList<QWidget *> seen();
    QList<QWidget *> marks();
    QList<QWidget *> ephemeral();
    QList<QWidget *> reach();
    QList<QWidget *> locks();
    QCoro::Task<> _pickEphemeral();
};

// The subtitle of the app-lock rows: the delay when the lock is on.
QString appLockSubtitle(const AppState &state);
// The subtitle of the locked-chats rows.
QString lockedChatsSubtitle(const AppState &state);
