#pragma once

#include "l10n/l10n.h"
#include "widgets/settings_page.h"

class AppState;

// A settings page drawn anew from the state: `content` builds its children,
// and `rebuild` runs at first and at every change the state tells of. The
// focused control, found again by its control key, keeps the focus.
class LiveSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    LiveSettingsPage(AppState &state, const QString &titleKey, const QList<QWidget *> &actions = {},
                     QWidget *parent = nullptr);

    AppState &state() const { return _state; }
    // The text of a key in the interface language.
    QString text(const QString &key, const l10n::Params &params = {}) const;

protected:
    virtual QList<QWidget *> content() = 0;
    // Builds the children anew; subclasses call it once at the end of their constructor.
    void rebuild();

private:
    AppState &_state;
};
