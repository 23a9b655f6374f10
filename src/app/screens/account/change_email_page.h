#pragma once

#include "screens/auth/rebuilt_screen.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class AppState;
class BusyButton;

// Moving the account to another e-mail address: the password (and the
// current two-factor code when two-factor sign-in is on) sends a six-digit
// code to the new address; that code proves it, the account takes the
// address, and the page closes. Editing the address after a code was sent
// asks for a new code.
class ChangeEmailPage : public RebuiltView {
    Q_OBJECT
public:
    // `close` leaves the page once the address has changed.
    ChangeEmailPage(AppState &state, std::function<void()> close, QWidget *parent = nullptr);
    ~ChangeEmailPage() override;

    // Whether a code may be asked for.
    static bool ready(const QString &newEmail, const QString &password, bool totpOn, const QString &totpCode);

    const std::optional<QString> &sentTo() const { return _sentTo; }

protected:
    QWidget *build() override;
    QString language() const override;

private:
    QString text(const char *key, const l10n::Params &params = {}) const;
    bool totpOn() const;
    bool canSend() const;
    // After an edit of the TOTP code or the address.
    void _changed();
    // The send button follows what was typed without drawing the form anew.
    void refreshSend();
    QCoro::Task<> _sendCode();
    QCoro::Task<> _verify();

    AppState &_state;
    std::function<void()> _close;
    QString _password;
    QString _totpCode;
    QString _newEmail;
    QString _code;
    std::optional<QString> _sentTo;
    bool _busy = false;
    bool _verifying = false;
    bool _focusCode = false;
    bool _totpShown = false;
    std::optional<QString> _error;
    QPointer<BusyButton> _send;
};

// The page as the settings open it: the bar with the way back over the form.
QWidget *changeEmailScreen(AppState &state, std::function<void()> back);
