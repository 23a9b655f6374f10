#pragma once

#include "crypto/recovery_key.h"

#include <QCoroTask>
#include <QString>

class Clock;
class QWidget;

// Shows a new recovery key until the user has retyped its last group and
// pressed "done" (true); nothing else closes it. False when the window has no
// overlay host, or goes while the key shows. A key copied from it leaves the
// clipboard after 60 s on `clock`.
//
// Control keys: "recovery-key-text", "recovery-key-copy", "recovery-key-confirm",
// "recovery-key-done".
QCoro::Task<bool> showRecoveryKey(QWidget *context, QString key, Clock &clock);
