#pragma once

#include "screens/settings/live_settings_page.h"

// Who sees when the user was last seen and whether the user is online; only
// the title while the privacy choices are absent.
class PresencePage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit PresencePage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;
};
