#pragma once

#include "api/clock.h"

#include <QDialog>
#include <QPointer>

class KitButton;
class LockAccess;
class QLabel;
class QLineEdit;

// Asks for the secret code (or, where no code protects the locks, for the
// account password) and checks it. After a wrong code the field is emptied
// and an error shown a second later; while the wait after repeated failures
// runs, the field is disabled and the time left counts down.
//
// Control keys (object names): "secretField", "errorLine", "submitButton",
// "cancelButton".
class CodeDialog : public QDialog {
    Q_OBJECT
public:
    enum class Secret { code, password };

    // A title makes it confirm an action instead of unlocking.
    CodeDialog(LockAccess &access, Clock &clock, Secret secret, const QString &title, const QString &language,
               QWidget *parent = nullptr);

    void submit();

private:
    QCoro::Task<> check(QString text);
    void wrongSecret();
    void startCountdown();
    void refresh();

    LockAccess &_access;
    Clock &_clock;
    Secret _secret;
    QString _language;
    QLineEdit *_field;
    QLabel *_error;
    KitButton *_submit;
    QString _errorText;
    bool _busy = false;
    TimerHandle _pause;
    TimerHandle _ticker;
};
