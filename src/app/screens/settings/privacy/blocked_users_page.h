#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

#include <optional>

struct UserInfo;

// The users the account blocked, each with a way to unblock: loaded once per
// opening; a user unblocked meanwhile leaves the list without a reload.
class BlockedUsersPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit BlockedUsersPage(AppState &state, QWidget *parent = nullptr);

    bool loaded() const { return _users.has_value(); }

protected:
    QList<QWidget *> content() override;

private:
    QCoro::Task<> _load();
    QWidget *userRow(const UserInfo &user);

    std::optional<QList<UserInfo>> _users;
};
