/*
 * Draws the log-in form and runs its sign-ins with a password, a one-time code, a recovery key or
 * a passkey. `build` makes the widgets from `_input`, `_flow`, `_busy` and `_error`, so a handler
 * changes those and then calls `render`. `_submit` asks `LoginFlow` what is missing and what to
 * send, and lets it move the form to its second step when the service refuses. A coroutine may
 * outlast the screen: after an await, members are touched only if the `QPointer` still finds it.
 */
#include "screens/auth/login_screen.h"

#include "api/api_exception.h"
#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/passkey_exception.h"
#include "platform/passkeys.h"
#include "screens/auth/app_version_line.h"
#include "screens/auth/auth_state.h"
#include "screens/auth/form_parts.h"
#include "toolkit/router.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/auth_scaffold.h"
#include "widgets/buttons.h"
#include "widgets/kit_state.h"
#include "widgets/password_strength.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::TextStyle;

Q_LOGGING_CATEGORY(lcLogin, "velmora.screens.login")

namespace {

void snack(QWidget *context, const QString &text, std::chrono::milliseconds duration) {
    // Without a host the text is dropped.
    if (auto *host = toolkit::SnackBarHost::of(context))
        host->show({text, duration, {}});
}

// A notice about a sign-in that succeeded: the router leaves the screen as
// soon as the session starts, so it goes to the window's host, found before.
void afterSignIn(const QPointer<toolkit::SnackBarHost> &host, AuthState &state, const char *key) {
    if (host)
        host->show({l10n::trLang(state.language(), QString::fromLatin1(key)), 10s, {}});
}

} // namespace

LoginScreen::LoginScreen(AuthState &state, toolkit::Router &router, QWidget *parent)
    : RebuiltScreen(state, parent), _router(router) {
    // Drawn first with the defaults; the answers `_open` waits for bring further drawings.
    render();
    runDetached(_open(), lcLogin(), "log-in screen: ");
}

QCoro::Task<> LoginScreen::_open() {
    QPointer<LoginScreen> self(this);
    AuthState &state = this->state();
    // Both questions go out together; neither holds back the first drawing.
    QCoro::Task<bool> available = Passkeys::available();
    // A QCoro task starts running when it is created, not when it is awaited, so this request is
    // under way together with the one above.
    QCoro::Task<bool> open = state.signupOpen();
    const bool signupOpen = co_await open;
    // Drawn again only if the answer differs from what is already shown.
    if (self && signupOpen != _signupOpen) {
        _signupOpen = signupOpen;
        render();
    }
    const bool passkeys = co_await available;
    if (self && passkeys) {
        _passkeysAvailable = true;
        render();
    }
}

// Runs one sign-in attempt. `resend` asks for a new mailed code: the code typed so far is neither
// required nor sent.
QCoro::Task<> LoginScreen::_submit(bool resend) {
    // Checked before anything is marked busy: with the second step open and no code typed,
    // "login_code_missing" becomes the error line and the service is not called.
    if (const auto missing = _flow.missing(_input, resend)) {
        _error = text(*missing);
        render();
        co_return;
    }
    QPointer<LoginScreen> self(this);
    AuthState &state = this->state();
    _busy = true;
    _error.reset();
    render();
    // Both answers are taken before the await, because the screen and its `_flow` may be gone when
    // the sign-in returns.
    const bool recovery = _flow.usesRecoveryKey();
    const bool totp = !_flow.emailCode();
    const QPointer<toolkit::SnackBarHost> host = toolkit::SnackBarHost::of(this);
    std::exception_ptr other;
    try {
        if (recovery) {
            co_await state.loginWithRecoveryKey(_input.email, _input.password, _input.recoveryKey);
            // The notice concerns the authenticator only; a recovery that replaced a mailed code
            // passes without it.
            if (totp)
                afterSignIn(host, state, "totp_recovered_notice");
        } else {
            // Kept in a local of the coroutine, so the texts stay valid while the call is
            // suspended.
            const LoginFlow::Request request = _flow.request(_input, resend);
            co_await state.login(request.email, request.password, request.emailCode, request.totpCode);
        }
    } catch (const ApiException &refusal) {
        if (self) {
            // `refused` also updates the flow, so the drawing below already shows the step it
            // moved to.
            switch (_flow.refused(refusal.error, resend)) {
            case LoginFlow::Refusal::codeResent:
                // The old code is cleared so that the field is ready for the newly mailed one.
                _input.code.clear();
                snack(this, text(QStringLiteral("login_email_sent")), 4s);
                _focusSecond = true;
                break;
            case LoginFlow::Refusal::secondStep:
                _focusSecond = true;
                break;
            case LoginFlow::Refusal::error:
                _error = l10n::trError(QLocale(state.language()), refusal);
                break;
            }
        }
    } catch (...) {
        // Held back and not rethrown here, so that the form is released first.
        other = std::current_exception();
    }
    // Reached after success, refusal and unexpected failure alike. Without it the buttons would
    // stay disabled after a failed attempt.
    if (self) {
        _busy = false;
        render();
    }
    if (other)
        std::rethrow_exception(other);
}

// Needs no input from the fields, so nothing is checked first. Failures of the passkey itself and
// refusals by the service both become the error line; other exceptions are rethrown once the form
// is free again.
QCoro::Task<> LoginScreen::_passkey() {
    QPointer<LoginScreen> self(this);
    AuthState &state = this->state();
    _busy = true;
    _error.reset();
    render();
    const QPointer<toolkit::SnackBarHost> host = toolkit::SnackBarHost::of(this);
    std::exception_ptr other;
    try {
        const bool unlocked = co_await state.loginWithPasskey();
        // Signed in, but the encryption keys are still locked on this device, which the user has
        // to be told after the screen has gone.
        if (!unlocked)
            afterSignIn(host, state, "passkey_needs_approval");
    } catch (const PasskeyException &failure) {
        if (self)
            _error = l10n::trError(QLocale(state.language()), failure);
    } catch (const ApiException &failure) {
        if (self)
            _error = l10n::trError(QLocale(state.language()), failure);
    } catch (...) {
        other = std::current_exception();
    }
    if (self) {
        _busy = false;
        render();
    }
    if (other)
        std::rethrow_exception(other);
}

// Switches between code and recovery key. The old error belonged to the other input and goes; what
// was typed in either field stays in `_input`.
void LoginScreen::setRecoveryMode(bool on) {
    _flow.setRecoveryMode(on);
    _error.reset();
    _focusSecond = true;
    render();
}

QWidget *LoginScreen::build() {
    const auto tr = [this](const char *key) { return text(QString::fromLatin1(key)); };
    const auto submit = [this] { runDetached(_submit(), lcLogin(), "sign-in: "); };
    const bool second = _flow.secondStep();
    const bool mailed = _flow.emailCode();
    QList<QWidget *> children;

    QLineEdit *email = bindText(makeTextField(QStringLiteral("login-email")), _input.email);
    // In the second step the address is fixed, as the code belongs to the sign-in already begun
    // with it.
    email->setEnabled(!second);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    children.append(new LabelledField(email, tr("email")));

    auto *password = new PasswordField({tr("password"), {}, !second, submit, false});
    password->field()->setObjectName(QStringLiteral("login-password"));
    bindText(password->field(), _input.password);
    children.append(password);

    QLineEdit *focusTarget = nullptr;
    if (second && !_flow.recoveryMode()) {
        const QString prompt =
            mailed ? text(QStringLiteral("login_email_prompt"), {{QStringLiteral("email"), _input.email.trimmed()}})
                   : tr("totp_prompt");
        children.append(plainTextLabel(prompt, TextStyle::bodyMedium, ColorRole::onSurface));
        // `bindText` stores the text before it calls this, so the submit reads all six digits. It
        // also sets the first text before connecting, so a rebuild with a full code, such as after
        // a refusal, does not submit again by itself.
        QLineEdit *code = bindText(makeSixDigitField(QStringLiteral("login-code")), _input.code, [this](const QString &now) {
            // The sixth digit signs in at once.
            if (now.size() == 6 && !_busy)
                runDetached(_submit(), lcLogin(), "sign-in: ");
        });
        connect(code, &QLineEdit::returnPressed, this, submit);
        children.append(new LabelledField(code, mailed ? tr("login_email_code") : tr("totp_code")));
        focusTarget = code;
        if (mailed) {
            KitButton *resend = makeLinkButton(tr("signup_resend"), QStringLiteral("login-resend"));
            resend->setEnabled(!_busy);
            connect(resend, &QAbstractButton::clicked, this, [this] { runDetached(_submit(true), lcLogin(), "resend: "); });
            children.append(resend);
        }
        KitButton *lost = makeLinkButton(mailed ? tr("login_email_lost") : tr("totp_lost_link"), QStringLiteral("login-use-recovery"));
        connect(lost, &QAbstractButton::clicked, this, [this] { setRecoveryMode(true); });
        children.append(lost);
    } else if (second) {
        children.append(plainTextLabel(mailed ? tr("login_email_recovery") : tr("totp_recovery_prompt"),
                                       TextStyle::bodyMedium, ColorRole::onSurface));
        QLineEdit *key = bindText(makeTextField(QStringLiteral("login-recovery-key")), _input.recoveryKey);
        key->setPlaceholderText(QStringLiteral("XXXX-XXXX-…"));
        key->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
        QFont monospace = key->font();
        monospace.setFamily(QStringLiteral("monospace"));
        monospace.setStyleHint(QFont::Monospace);
        key->setFont(monospace);
        // Shows the key in capitals while it is typed. `setText` moves the caret to the end, so it
        // is put back for edits in the middle. It does not send `textEdited`, so this handler does
        // not call itself.
        connect(key, &QLineEdit::textEdited, key, [key](const QString &typed) {
            const int caret = key->cursorPosition();
            key->setText(typed.toUpper());
            key->setCursorPosition(caret);
        });
        connect(key, &QLineEdit::returnPressed, this, submit);
        children.append(new LabelledField(key, tr("e2ee_recovery_enter")));
        focusTarget = key;
        KitButton *useCode = makeLinkButton(mailed ? tr("login_email_use_code") : tr("totp_use_code_link"),
                                            QStringLiteral("login-use-code"));
        connect(useCode, &QAbstractButton::clicked, this, [this] { setRecoveryMode(false); });
        children.append(useCode);
    }
    children.append(makeFormError(_error.value_or(QString())));

    auto *login = new BusyButton(tr("login"), QStringLiteral("login-submit"));
    login->setBusy(_busy, true);
    connect(login, &BusyButton::clicked, this, submit);
    children.append(login);

    // Needs all three: a device that can use passkeys, a service that offers them, and the first
    // step, since a passkey replaces the password and code together.
    if (_passkeysAvailable && state().passkeysOffered() && !second) {
        auto *passkey = new KitButton(tr("passkey_login"), KitButton::Style::text);
        passkey->setObjectName(QStringLiteral("login-passkey"));
        passkey->setEnabled(!_busy);
        connect(passkey, &QAbstractButton::clicked, this, [this] { runDetached(_passkey(), lcLogin(), "passkey: "); });
        children.append(passkey);
    }

    KitButton *forgot = makeLinkButton(tr("forgot_password"), QStringLiteral("login-forgot"));
    connect(forgot, &QAbstractButton::clicked, this, [this] { _router.go(QStringLiteral("/forgot")); });
    children.append(forgot);

    if (_signupOpen) {
        children.append(makeMutedText(tr("signup_no_account")));
        KitButton *create = makeLinkButton(tr("create_account"), QStringLiteral("login-create-account"));
        connect(create, &QAbstractButton::clicked, this, [this] { _router.go(QStringLiteral("/signup")); });
        children.append(create);
    } else {
        // With sign-up closed, the text depends on whether an invitation would still let someone
        // in.
        QLabel *closed = makeMutedText(state().invitesAllowed() ? tr("invite_only") : tr("signup_all_closed"));
        closed->setObjectName(QStringLiteral("login-signup-closed"));
        children.append(closed);
    }
    children.append(new AppVersionLine(state()));

    // `KitState::current()` is tested before use, as it may be null. The second step passes false
    // whatever the season.
    auto *scaffold = new AuthScaffold(tr("login"), children, !second && KitState::current() && KitState::current()->christmas());
    scaffold->setObjectName(QStringLiteral("login-screen"));
    if (focusTarget && _focusSecond) {
        // The request is used up here, so later rebuilds do not pull the focus back to this field.
        _focusSecond = false;
        QPointer<QLineEdit> target = focusTarget;
        // Waits for the next turn of the event loop, since the new form is not in place until it
        // has been returned. The field is also the timer's context: if it is deleted before then,
        // the call is dropped.
        QTimer::singleShot(0, target, [target] { target->setFocus(); });
    }
    return scaffold;
}
