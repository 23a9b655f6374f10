/*
 * Shows the form that changes the account's e-mail address and runs its two requests: one has a
 * code sent to the new address, the other confirms that code. The view is drawn from members
 * (typed text, _busy, _verifying, _sentTo, _error); handlers change them and call render, or
 * refreshSend when just the button is affected. _sendCode has to succeed first, since it sets
 * _sentTo, without which _verify returns at once. Editing the address away from _sentTo leads back
 * to the first step. A confirmed code brings a notice and then _close.
 */
#include "screens/account/change_email_page.h"

#include "api/detached.h"
#include "api/json.h"
#include "l10n/l10n.h"
#include "screens/account/settings_parts.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "screens/auth/form_parts.h"
#include "state/app_state.h"
#include "state/signup_checks.h"
#include "toolkit/icons.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/email_tick.h"
#include "widgets/password_strength.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcEmailChange, "velmora.screens.email_change")

ChangeEmailPage::ChangeEmailPage(AppState &state, std::function<void()> close, QWidget *parent)
    : RebuiltView(parent), _state(state), _close(std::move(close)) {
    setObjectName(QStringLiteral("change-email-page"));
    // Remembers what the drawn form is based on, so that the handler below can tell a relevant
    // change from the many others the state reports.
    _totpShown = totpOn();
    connect(&state, &AppState::changed, this, [this] {
        // Only a change of what the form shows draws it anew.
        if (totpOn() != _totpShown) {
            _totpShown = totpOn();
            render();
        }
    });
    render();
}

ChangeEmailPage::~ChangeEmailPage() {
    for (QString *typed : {&_password, &_totpCode})
        typed->fill(QChar(u'0'));
}

// Spaces around the code are ignored, so " 123456 " passes, but not around the password, where
// they may belong to it. Without two-factor sign-in the code is not looked at.
bool ChangeEmailPage::ready(const QString &newEmail, const QString &password, bool totpOn, const QString &totpCode) {
    return isValidEmail(newEmail) && !password.isEmpty() && (!totpOn || totpCode.trimmed().size() == 6);
}

QString ChangeEmailPage::language() const { return _state.locale(); }

QString ChangeEmailPage::text(const char *key, const l10n::Params &params) const {
    return l10n::trLang(_state.locale(), QString::fromLatin1(key), params);
}

bool ChangeEmailPage::totpOn() const { return _state.me() && _state.me()->totpEnabled; }

bool ChangeEmailPage::canSend() const {
    return ready(_newEmail, _password, totpOn(), _totpCode) && !_busy && !_verifying;
}

QWidget *ChangeEmailPage::build() {
    const Theme &theme = Theme::current();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The account may not be loaded; the header then names an empty address.
    const QString current = _state.me() ? _state.me()->email : QString();
    column->addWidget(new SettingsHeader(QStringLiteral("mail"), theme.color(ColorRole::primary),
                                     text("email_change_current", {{QStringLiteral("email"), current}}),
                                     text("email_change_intro")));

    auto *card = new QWidget;
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(12);
    // Fields are closed while either request runs, so the form cannot drift from the values that
    // were sent.
    const bool fieldsOpen = !_busy && !_verifying;

    auto *password = new PasswordField({text("password"), {}, fieldsOpen, {}, false});
    password->field()->setObjectName(QStringLiteral("email-change-password"));
    // The button follows the password; nothing else does.
    bindText(password->field(), _password, [this](const QString &) { refreshSend(); });
    form->addWidget(password);

    if (totpOn()) {
        QLineEdit *totp = bindText(makeSixDigitField(QStringLiteral("email-change-totp")), _totpCode,
                                   [this](const QString &) { _changed(); });
        totp->setEnabled(fieldsOpen);
        form->addWidget(new LabelledField(totp, text("totp_code")));
    }

    QLineEdit *email = makeTextField(QStringLiteral("email-change-new"));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    email->addAction(toolkit::icon(QStringLiteral("mail"), theme.color(ColorRole::onSurfaceVariant), 20),
                     QLineEdit::LeadingPosition);
    nameFieldIcons(email);
    email->setTextMargins(0, 0, 28, 0);  // room for the tick
    email->setEnabled(fieldsOpen);
    bindText(email, _newEmail, [this](const QString &) { _changed(); });
    connect(email, &QLineEdit::returnPressed, this, [this] {
        // _sendCode itself tests nothing but _busy, so Return has to check the input here; the
        // button gets the same check through canSend.
        if (ready(_newEmail, _password, totpOn(), _totpCode) && !_busy)
            runDetached(_sendCode(), lcEmailChange(), "e-mail change: ");
    });
    atFieldEnd(email, new EmailTick(email, _state.clock()));
    form->addWidget(new LabelledField(email, text("email_change_new")));

    const bool sent = _sentTo.has_value();
    // After a code was sent, the same button becomes the resend button, with another text and
    // object name.
    auto *send = new BusyButton(text(sent ? "signup_resend" : "signup_send_code"),
                                sent ? QStringLiteral("email-change-resend") : QStringLiteral("email-change-send"), sent);
    send->setBusy(_busy, canSend());
    // Kept so that refreshSend can update the button of the current drawing without building the
    // form anew.
    _send = send;
    connect(send, &BusyButton::clicked, this, [this] { runDetached(_sendCode(), lcEmailChange(), "e-mail change: "); });
    form->addWidget(send);
    if (sent) {
        QLabel *sentLine = makeMutedText(text("signup_code_sent", {{QStringLiteral("email"), *_sentTo}}), true);
        sentLine->setObjectName(QStringLiteral("email-change-sent"));
        form->addWidget(sentLine);
    }

    QLineEdit *code = bindText(makeSixDigitField(QStringLiteral("email-change-code")), _code, [this](const QString &now) {
        // The first edit after a failure takes the message away; without an error there is no
        // redraw, so typing is not disturbed.
        if (_error) {
            _error.reset();
            render();
        }
        // The sixth digit submits the code by itself.
        if (now.trimmed().size() == 6)
            runDetached(_verify(), lcEmailChange(), "e-mail check: ");
    });
    QFont digits = code->font();
    digits.setPixelSize(24);
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    digits.setStyleHint(QFont::Monospace);
    code->setFont(digits);
    code->setAlignment(Qt::AlignCenter);
    // Closed until a code was sent, as there is no address to check a code against before that.
    code->setEnabled(sent && !_verifying);
    connect(code, &QLineEdit::returnPressed, this, [this] { runDetached(_verify(), lcEmailChange(), "e-mail check: "); });
    if (_verifying)
        atFieldEnd(code, new ProgressRing(theme.color(ColorRole::primary)));
    form->addWidget(new LabelledField(code, text("signup_code")));
    if (_focusCode && sent) {
        // Cleared on use, so that later redraws do not pull the focus back to the code. Setting it
        // waits for the event loop, when the new field is in place.
        _focusCode = false;
        QTimer::singleShot(0, code, [code] { code->setFocus(); });
    }
    if (_error)
        form->addWidget(settingsError(*_error));
    column->addWidget(new SettingsCard({card}));
    if (sent) {
        auto *note = new SettingsNote(text("email_change_no_code"));
        note->setObjectName(QStringLiteral("email-change-no-code"));
        column->addWidget(note);
    }
    column->addStretch(1);
    return content;
}

void ChangeEmailPage::refreshSend() {
    // Updates the button in place; a full render on each keystroke would replace the field being
    // typed in.
    if (_send)
        _send->setBusy(_busy, canSend());
}

void ChangeEmailPage::_changed() {
    bool redraw = _error.has_value();
    // A code belongs to the address it was sent to, so another address drops both. The comparison
    // is trimmed, as _sentTo is: adding a space at the end keeps the code step.
    if (_sentTo && _newEmail.trimmed() != *_sentTo) {
        _sentTo.reset();
        _code.clear();
        redraw = true;
    }
    _error.reset();
    if (redraw)
        render();
    else
        refreshSend();
}

QCoro::Task<> ChangeEmailPage::_sendCode() {
    if (_busy)
        co_return;
    // The page can be closed while the request runs. The guarded pointer tells so afterwards, and
    // everything needed until then is copied into locals first, because members must not be
    // touched once the page is gone.
    QPointer<ChangeEmailPage> self(this);
    AppState &state = _state;
    const QLocale locale(_state.locale());
    const QString password = _password;
    const QString address = _newEmail;
    const QString totp = _totpCode;
    // Set before the await, so a second click or Return finds it and returns.
    _busy = true;
    _error.reset();
    render();
    std::optional<QString> failure;
    try {
        co_await state.emailChangeStart(password, address, totp);
    } catch (const std::exception &error) {
        failure = l10n::trError(locale, error);
    }
    if (!self)
        co_return;
    // A failed resend leaves _sentTo and the typed code alone, so an earlier code can still be
    // entered.
    if (failure) {
        _error = failure;
    } else {
        _sentTo = address.trimmed();
        // What was typed for an earlier code is dropped, and the next drawing moves the focus to
        // the empty field.
        _code.clear();
        _focusCode = true;
    }
    _busy = false;
    render();
}

QCoro::Task<> ChangeEmailPage::_verify() {
    // Return and the sixth digit can both lead here; the _verifying test lets one request run at a
    // time, and a short code is ignored without a message.
    if (!_sentTo || _verifying || _code.trimmed().size() != 6)
        co_return;
    QPointer<ChangeEmailPage> self(this);
    AppState &state = _state;
    const QLocale locale(_state.locale());
    const QString address = *_sentTo;
    const QString code = _code;
    _verifying = true;
    _error.reset();
    render();
    std::optional<QString> failure;
    try {
        co_await state.emailChangeVerify(address, code);
    } catch (const std::exception &error) {
        failure = l10n::trError(locale, error);
    }
    if (!self)
        co_return;
    _verifying = false;
    if (failure) {
        // _sentTo stays set, so the user can correct the code or ask for another without starting
        // over.
        _error = failure;
        render();
        co_return;
    }
    if (auto *host = toolkit::SnackBarHost::of(this))
        host->show({text("email_change_done", {{QStringLiteral("email"), address}}), 6s, {}});
    render();
    // Comes last, since the callback may navigate away from this page.
    if (_close)
        _close();
}

QWidget *changeEmailScreen(AppState &state, std::function<void()> back) {
    // The same callback serves the page's back control and the closing after success, so both lead
    // to the same place.
    auto *page = new AccountPage(l10n::trLang(state.locale(), QStringLiteral("email_change_title")), back);
    page->body()->addWidget(new ChangeEmailPage(state, back));
    return page;
}
