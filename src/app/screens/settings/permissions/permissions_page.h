#pragma once

#include "api/clock.h"
#include "platform/app_permissions.h"
#include "widgets/settings_page.h"

#include <QCoroTask>

#include <functional>
#include <vector>

class AppState;

// Where the permissions page reads the system's permissions and sends the
// user to grant one.
struct PermissionSource {
    std::function<QCoro::Task<std::vector<AppPermission>>()> status;
    std::function<QCoro::Task<>(QString id)> fix;
    // The system's permissions through the runner's channel.
    static PermissionSource system();
};

// The system permissions the application uses, which are missing, and a way
// to the system to grant them. It reads them again whenever the application
// comes back to the foreground, and 800 ms after a fix.
class PermissionsPage : public SettingsPage {
    Q_OBJECT
public:
    PermissionsPage(AppState &state, PermissionSource source, QWidget *parent = nullptr);

    const std::vector<AppPermission> &permissions() const { return _permissions; }

private:
    QCoro::Task<> refresh();
    QCoro::Task<> fix(QString id);
    void rebuild();
    QWidget *row(const AppPermission &permission);
    QString text(const QString &key) const;

    AppState &_state;
    PermissionSource _source;
    std::vector<AppPermission> _permissions;
    TimerHandle _recheck;
};
