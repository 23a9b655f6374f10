#pragma once

#include "api/user_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// The dialogs and the sheet of the group pages. Each ends with none when it
// was cancelled or dismissed in any way.

// The group's name and description as edited; none unless "save" closed the dialog.
struct GroupTexts {
    QString name;
    QString description;
};
QCoro::Task<std::optional<GroupTexts>> askGroupTexts(QWidget *context, QString name, QString description);

// "change" or "remove" from the sheet of a group that has a photo.
QCoro::Task<std::optional<QString>> askPhotoAction(QWidget *context);

// The contacts ticked in the add-members dialog, in the order of ticking;
// none when it was cancelled or closed. `anyContacts` tells whether the user
// has contacts at all (for the empty text).
QCoro::Task<std::optional<QList<qint64>>> askNewMembers(QWidget *context, QList<UserInfo> candidates, bool anyContacts);
