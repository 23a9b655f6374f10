#pragma once

#include "widgets/settings_page.h"

#include <QUrl>

class AboutUpdateRow;
class AppState;

// The application's name and version, its update row, the ways to the
// service status, the assistant, the support team and the privacy policy,
// and the copyright line at its foot. The update row checks once each time
// the page is made; the rest is drawn anew when the account changes.
class AboutPage : public SettingsPage {
    Q_OBJECT
public:
    explicit AboutPage(AppState &state, QWidget *parent = nullptr);

    // The privacy policy on the service, in the interface language.
    static QUrl privacyAddress(const QUrl &base, const QString &language);

private:
    void refresh();
    QList<QWidget *> content();
    QWidget *linksCard();

    AppState &_state;
    AboutUpdateRow *_update;
    QStringList _shown;
};
