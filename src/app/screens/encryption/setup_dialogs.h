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

// Asks for the account password before a new recovery key is made, under
// an explanation when one is given: the password as typed on
// "e2ee_new_recovery_button", none otherwise.
//
// Control keys: "new-key-password" (the field), "ask-cancel", "ask-ok".
QCoro::Task<std::optional<QString>> askPasswordForNewKey(QWidget *context, QString explanation = {});

// Asks for one value under a text: the account password, or a code of at
// most 6 characters. The value trimmed on "ok"; none when the dialog closes
// otherwise or the value is blank. Enter does not answer.
//
// Control keys: "ask-password" or "ask-code" (the field), "ask-cancel", "ask-ok".
QCoro::Task<std::optional<QString>> askTextValue(QWidget *context, QString title, QString text, bool password);
