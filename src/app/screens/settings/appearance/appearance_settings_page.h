#pragma once

#include "screens/settings/live_settings_page.h"

// How the whole application looks on this device: the theme, the accent, the
// text size, the language, the seasonal decorations and reduced motion;
// drawn anew at every change of the state.
class AppearanceSettingsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit AppearanceSettingsPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    QWidget *themeAndAccent();
    QWidget *switches();
};
