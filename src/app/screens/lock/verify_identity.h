#pragma once

#include <QCoroTask>
#include <QString>

class Clock;
class LockAccess;
class QWidget;

// Asks the user to prove who they are before something under lock opens.
// This desktop offers no device authentication, so the secret code is asked
// for; with no code set, the account password is asked for whenever anything
// is under lock, and with nothing under lock the user creates a code first.
// A title makes the dialog confirm an action. Answers false when the dialog
// is closed or the context goes away.
QCoro::Task<bool> verifyIdentity(QWidget *context, LockAccess &access, Clock &clock, QString language,
                                 QString title = {});

// True at once when a secret code is set; otherwise the user creates one now,
// and the answer says whether a code was set.
QCoro::Task<bool> ensureLockCode(QWidget *context, LockAccess &access, QString language);

// The guard of sensitive account actions: the secret code when one is set;
// otherwise the user creates one now (creating it is the consent).
QCoro::Task<bool> confirmSensitive(QWidget *context, LockAccess &access, Clock &clock, QString language);
