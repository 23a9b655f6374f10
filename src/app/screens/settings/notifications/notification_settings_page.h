#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

#include <optional>

// The notification choices of this device: on or off, private previews, the
// kinds of messages, the sound, the quiet hours and the launch at log-in;
// drawn anew at every change of the state.
class NotificationSettingsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit NotificationSettingsPage(AppState &state, QWidget *parent = nullptr);

    // Whether the application starts at log-in; none until it has been read.
    std::optional<bool> launchAtStartup() const { return _launchAtStartup; }

protected:
    QList<QWidget *> content() override;

private:
    QList<QWidget *> kinds(bool on);
    QList<QWidget *> soundAndQuiet(bool on);
    QWidget *autostart();
    QCoro::Task<> readLaunchAtStartup();
    QCoro::Task<> changeLaunchAtStartup(bool on);
    QCoro::Task<> pickSound();

    std::optional<bool> _launchAtStartup;
};
