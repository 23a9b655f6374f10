#pragma once

#include "api/json.h"
#include "widgets/settings_page.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>

class AppState;
class KitButton;
class LatencyBlock;
class QLabel;
class StatusDisc;

// Whether the service works: the state it publishes and that of each of its
// parts, the round-trip time from this device measured on the spot, and
// whether the realtime link is up. A check runs when the page is first shown
// and on "refresh"; it stops measuring as soon as the page is gone.
class StatusPage : public SettingsPage {
    Q_OBJECT
public:
    static constexpr int kPings = 10;

    explicit StatusPage(AppState &state, QWidget *parent = nullptr);

    bool busy() const { return _busy; }

private:
    QCoro::Task<> check();
    // The state the page shows: "error" after a failed reading, else the
    // document's (none before the first document).
    std::optional<QString> shownState() const;
    void showState();
    void showServices();
    void showFigures();
    QWidget *servicesCard() const;

    AppState &_state;
    std::optional<Json> _document;
    bool _failed = false;
    bool _busy = false;
    std::optional<QDateTime> _checkedAt;
    QList<int> _samples;

    StatusDisc *_disc;
    QLabel *_title;
    QLabel *_checked;
    KitButton *_refresh;
    LatencyBlock *_latency;
    QWidget *_services = nullptr;
    QWidget *_servicesHolder;
};
