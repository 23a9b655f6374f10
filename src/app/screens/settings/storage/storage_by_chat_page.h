#pragma once

#include "screens/settings/live_settings_page.h"

// The local storage each conversation takes on this device, its stored
// messages and its cached files, largest first; a row opens the
// conversation's media.
class StorageByChatPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit StorageByChatPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;
};
