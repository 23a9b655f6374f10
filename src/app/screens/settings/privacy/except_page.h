#pragma once

#include "widgets/settings_page.h"

#include <QCoroTask>
#include <QList>

class AppState;
class ContactPicker;
class KitButton;

// The contacts left out of one privacy key's audience: ticking a contact adds
// it to the chosen set at once; "save" sends the set (an empty one sets the
// audience back to the contacts) and closes the page once it is saved.
class ExceptPage : public SettingsPage {
    Q_OBJECT
public:
    ExceptPage(AppState &state, QString key, QWidget *parent = nullptr);

    const QList<qint64> &chosen() const { return _out; }

private:
    void render();
    void choose(qint64 userId, bool ticked);
    QCoro::Task<> _save();

    AppState &_state;
    QString _key;
    QList<qint64> _out;
    KitButton *_saveButton;
    ContactPicker *_picker;
    bool _busy = false;
};
