#pragma once

#include "widgets/settings_page.h"

class AppState;

// The security check on a page of its own: the ring and the count, one row
// per protection that opens the page setting it up, and the app lock apart,
// which does not count. Drawn anew whenever what it shows changes.
class SecurityCheckPage : public SettingsPage {
    Q_OBJECT
public:
    explicit SecurityCheckPage(AppState &state, QWidget *parent = nullptr);

private:
    void refresh();
    QList<QWidget *> content();

    AppState &_state;
    QStringList _shown;
};
