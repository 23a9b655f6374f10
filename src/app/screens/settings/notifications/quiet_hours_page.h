#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

// The quiet hours of this device: on or off, and their start and end;
// drawn anew at every change of the state.
class QuietHoursPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit QuietHoursPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    QWidget *boundRow(bool start);
    // Asks for a new start (or end) and stores both bounds.
    QCoro::Task<> pick(bool start);
};
