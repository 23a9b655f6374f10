#pragma once

#include "api/message.h"

#include <QCoroTask>
#include <QList>

class AppState;
class QWidget;

// Whether the signed-in user may delete the message for everyone: an own
// message always, another member's only in a group where the user is its
// owner or an administrator. No when the state knows neither the
// conversation nor the account.
bool canDeleteMessage(const AppState &state, const Message &message);

// Whether the delete dialog offers deleting for everyone: a stored, sent,
// living message that is not a system message, and the rule above.
bool offersDeleteForEveryone(const AppState &state, const Message &message);

// Asks how to delete the message (for everyone, for the user, or not) and
// does it through the action runner. True when a deletion succeeded; false
// when the user cancelled, the view went away or the deletion failed.
QCoro::Task<bool> deleteMessageDialog(QWidget *context, AppState &state, Message message);

// Lets the user pick the conversations that the message goes to on the
// forward screen, and tells the count when there were several. Ends with the
// ids the message was forwarded to, in order; empty when the user left.
QCoro::Task<QList<qint64>> forwardMessage(QWidget *context, AppState &state, Message message);
