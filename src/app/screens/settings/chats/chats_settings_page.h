#pragma once

#include "screens/settings/live_settings_page.h"

#include <functional>

class SettingsRow;

// The conversation options of this device and of the account: the look of
// conversations, typing, media, the starred messages and the archive; drawn
// anew at every change of the state.
class ChatsSettingsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit ChatsSettingsPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    // The row of a registry entry that opens it, with a value.
    SettingsRow *entryLink(const QString &id, const QString &value);
    // A switch of a registry entry, keyed "chats-" and the id.
    SettingsRow *toggle(const QString &id, const QString &subtitle, bool value, std::function<void(bool)> change);
    QList<QWidget *> look();
    QList<QWidget *> typing();
    QList<QWidget *> gestures();
    QList<QWidget *> media();
    QList<QWidget *> archive();
};
