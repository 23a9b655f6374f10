#pragma once

#include "widgets/settings_page.h"

#include <QCoroTask>

class AppState;
class DataUsage;

// The bytes sent and received since the counters were last reset, in total
// and per kind of traffic, followed live while the page is shown; with a
// reset. The counters have one listener: the page takes it while it lives.
class DataUsagePage : public SettingsPage {
    Q_OBJECT
public:
    DataUsagePage(AppState &state, DataUsage &usage, QWidget *parent = nullptr);
    explicit DataUsagePage(AppState &state, QWidget *parent = nullptr);
    ~DataUsagePage() override;

private:
    void rebuild();
    QCoro::Task<> _reset();

    AppState &_state;
    DataUsage &_usage;
    bool _rebuildQueued = false;
};
