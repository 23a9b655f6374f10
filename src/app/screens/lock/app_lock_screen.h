#pragma once

#include <QWidget>

class Clock;
class KitButton;
class LockAccess;

// Covers the whole application while the app lock is closed. It asks for the
// unlock once by itself when first shown; afterwards its button asks.
//
// Control keys (object names): "unlockButton".
class AppLockScreen : public QWidget {
    Q_OBJECT
public:
    AppLockScreen(LockAccess &access, Clock &clock, const QString &language, QWidget *parent = nullptr);

    void unlock();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runUnlock();

    LockAccess &_access;
    Clock &_clock;
    QString _language;
    KitButton *_button;
    bool _busy = false;
    bool _prompted = false;
};
