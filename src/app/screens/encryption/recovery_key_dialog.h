#pragma once

#include "crypto/recovery_key.h"

#include <QCoroTask>
#include <QString>

class QWidget;

// Shows a new recovery key until the user has retyped its last group and
// pressed "done" (true); nothing else closes it. False when the window has no
// overlay host, or goes while the key shows.
//
// Control keys: "recovery-key-text", "recovery-key-copy", "recovery-key-confirm",
// "recovery-key-done".
QCoro::Task<bool> showRecoveryKey(QWidget *context, QString key);
