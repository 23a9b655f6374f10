#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

#include <optional>

// The application lock: turning it on or off (each after the user has proved
// who they are, with a secret code made first when none exists), how long the
// application may stay in the background before it locks again, and the way
// to the secret code.
class AppLockPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit AppLockPage(AppState &state, QWidget *parent = nullptr);

    // The delays offered, in seconds.
    static const QList<qint64> &delays();
    // The text of a delay ("app_lock_after_" followed by the seconds).
    static QString delayText(const QString &language, qint64 seconds);

protected:
    QList<QWidget *> content() override;

private:
    QCoro::Task<> _switch(bool on);
    QCoro::Task<> _pickDelay();
    QCoro::Task<> _askDeviceCheck();

    // Whether the desktop checks who the user is by itself; none while asking.
    std::optional<bool> _deviceCheck;
};
