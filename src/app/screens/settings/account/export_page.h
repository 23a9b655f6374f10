#pragma once

#include "widgets/settings_page.h"

#include <QCoroTask>

class AppState;
class KitButton;

// What an export of the account's data holds and leaves out, and the button
// that starts it once the user has proved who they are.
class ExportPage : public SettingsPage {
    Q_OBJECT
public:
    explicit ExportPage(AppState &state, QWidget *parent = nullptr);

    bool busy() const { return _busy; }

private:
    QCoro::Task<> _export();

    AppState &_state;
    KitButton *_button;
    bool _busy = false;
};
