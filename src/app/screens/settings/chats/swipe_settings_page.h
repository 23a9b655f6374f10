#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

// The message actions of a swipe to the right and to the left.
class SwipeSettingsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit SwipeSettingsPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    QWidget *side(bool right);
    QCoro::Task<> pick(bool right);
};
