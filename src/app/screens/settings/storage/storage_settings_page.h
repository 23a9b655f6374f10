#pragma once

#include "widgets/settings_page.h"

class AppState;

// Storage: the account's space on the service, the copy this device keeps,
// the ways to the storage by conversation and the data usage, and the
// automatic download of received media per kind.
class StorageSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit StorageSettingsPage(AppState &state, QWidget *parent = nullptr);
};

// The automatic download of received media: one choice per kind.
class AutoDownloadBlock : public QWidget {
    Q_OBJECT
public:
    explicit AutoDownloadBlock(AppState &state, QWidget *parent = nullptr);

private:
    void rebuild();

    AppState &_state;
    QString _shape;
    QWidget *_content = nullptr;
};
