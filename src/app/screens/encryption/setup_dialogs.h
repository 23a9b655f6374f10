#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// Asks for a recovery key: the text as typed on "ok", none on "cancel" or
// any other way of closing.
//
// Control keys: "recovery-key-field", "ask-cancel", "ask-ok".
QCoro::Task<std::optional<QString>> askRecoveryKey(QWidget *context);

// Asks for the account password before a new recovery key is made: the
// password as typed on "e2ee_new_recovery_button", none otherwise.
//
// Control keys: "new-key-password" (the field), "ask-cancel", "ask-ok".
QCoro::Task<std::optional<QString>> askPasswordForNewKey(QWidget *context);
