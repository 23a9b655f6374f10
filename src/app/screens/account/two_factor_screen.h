#pragma once

#include "screens/account/settings_parts.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

class AppState;
class LockAccess;

// Two-factor sign-in with an authenticator application's one-time codes:
// whether it is on, what it is for, and turning it on (set-up with a QR code
// and a first code) or off (password with a code or with the recovery key).
// The page keeps no state: it is drawn from the signed-in account at every
// change, so it turns over as soon as an operation has refreshed the account.
class TwoFactorScreen : public AccountPage {
    Q_OBJECT
public:
    // `openEncryption` opens the encryption set-up, offered while enabling is not.
    TwoFactorScreen(AppState &state, LockAccess &access, std::function<void()> back,
                    std::function<void()> openEncryption, QWidget *parent = nullptr);

    // "8 March 2026 · 14:05" in the interface language.
    static QString when(const QLocale &locale, const QDateTime &time);

private:
    struct Shown {
        bool on = false;
        std::optional<QDateTime> enabledAt;
        std::optional<QDateTime> lastUsedAt;
        bool admin = false;
        bool canEnable = false;
        QString language;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    void render();
    QString text(const char *key) const;
    QWidget *points(const char *title, std::initializer_list<const char *> keys) const;

    QCoro::Task<> _enable();
    QCoro::Task<> _disable();

    AppState &_state;
    LockAccess &_access;
    std::function<void()> _openEncryption;
    std::optional<Shown> _shown;
    bool _running = false;
};
