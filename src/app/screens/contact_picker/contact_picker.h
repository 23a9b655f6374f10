#pragma once

#include "api/user_info.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// A column of contacts, each with a tick box, from which the user chooses
// several people. The picker keeps no selection of its own: its host owns the
// set of chosen ids, hears of each tap through the change callback, changes
// its set and shows the picker again with `showContacts`. The column does not scroll:
// the host places it in a scrolling page or dialog.
class ContactPicker : public QWidget {
    Q_OBJECT
public:
    // Called with a contact's id and the state its tick box asks for.
    using OnChange = std::function<void(qint64 userId, bool ticked)>;

    // `emptyKey`: the translation key of the text shown without contacts.
    ContactPicker(OnChange onChange, QString emptyKey, QWidget *parent = nullptr);

    // Shows these contacts in their order, ticking those whose id is chosen.
    void showContacts(const QList<UserInfo> &contacts, const QSet<qint64> &chosen);

    // The control key of a contact's row.
    static QString rowKey(qint64 userId);

private:
    void tap(qint64 userId, bool ticked);

    OnChange _onChange;
    QString _emptyKey;
    QVBoxLayout *_column;
};
