// The steps after the secret code, each of which may be passed over: a
// passkey and two-factor sign-in with an authenticator application.
#include "screens/onboarding/onboarding_page.h"

#include "api/api_exception.h"
#include "api/json_read.h"
#include "api/sign_ins.h"
#include "screens/auth/form_parts.h"
#include "screens/onboarding/onboarding_parts.h"
#include "screens/onboarding/step_page.h"
#include "state/app_state.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/qr_code.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

StepPage *OnboardingPage::_passkey() {
    StepSpec spec;
    spec.icon = QStringLiteral("vpn_key");
    spec.title = text("onb_passkey_title");
    spec.lead = text("onb_passkey_lead");
    spec.body.append(new StepNote(text("passkeys_warning")));
    spec.body.append(new StepNote(text("passkey_add_manager")));
    _errors(spec);
    // Once the password has been refused, this button stays disabled for as long as the page
    // lives, while the one below remains usable.
    KitButton *create = stepButton(text("onb_passkey_create"), KitButton::Style::filled,
                                   QStringLiteral("onb-passkey-create"), !_busy && !_passkeyClosed);
    create->setLeadingIcon(QStringLiteral("fingerprint"));
    connect(create, &QAbstractButton::clicked, this, [this] { _run([this] { return _createPasskey(); }); });
    spec.actions.append(create);
    KitButton *later = stepButton(text("onb_later"), KitButton::Style::text, QStringLiteral("onb-later"), !_busy);
    connect(later, &QAbstractButton::clicked, this, [this] { _skip(OnboardingStep::passkey); });
    spec.actions.append(later);
    return _page(OnboardingStep::passkey, std::move(spec));
}

// Has three endings: success records the step and moves on, a refused password closes the step
// with its own message, and other exceptions pass to _running, which turns them into the error
// line.
QCoro::Task<> OnboardingPage::_createPasskey() {
    QPointer<OnboardingPage> self(this);
    AppState &state = _state;
    const QString password = state.onboardingPassword().value_or(QString());
    const QString name = QStringLiteral("Windows");
    const std::optional<QString> noCode;
    QList<PasskeyInfo> passkeys;
    try {
        passkeys = co_await state.addPasskey(password, name, noCode);
    } catch (const ApiException &error) {
        // The sign-up password no longer opens the account: only "later" leads on.
        if (error.error != u"invalid_credentials" && error.error != u"invalid_password")
            throw;
        // Returning normally leaves _running without a failure of its own, so it keeps the message
        // set here and draws it together with the disabled button.
        if (self) {
            _passkeyClosed = true;
            _error = text("onb_passkey_closed");
        }
        co_return;
    }
    // The lines below look up the snack bar host through this page, which may have gone during the
    // wait.
    if (!self)
        co_return;
    // The last entry is taken to be the new passkey. An empty list counts as not unlocking, which
    // picks the second message and avoids calling last() on nothing.
    const bool unlocks = !passkeys.isEmpty() && passkeys.last().unlocks;
    if (auto *host = toolkit::SnackBarHost::of(this))
        host->show(toolkit::SnackBar{text(unlocks ? "passkey_added" : "passkey_added_only")});
    co_await state.nextOnboardingStep(OnboardingStep::passkey);
}

StepPage *OnboardingPage::_twoFactor() {
    // Set before the timer fires, so that redraws in between do not queue a second request.
    if (!_totpRequested) {
        _totpRequested = true;
        // Asked once in the page's life; a failure is not tried again. The
        // step can appear while the code is still being saved: it is then
        // asked at the next drawing.
        QTimer::singleShot(0, this, [this] {
            // Clearing the flag is enough: the running operation finishes with a render, which
            // comes through here and queues the request again.
            if (_busy)
                _totpRequested = false;
            else
                _run([this] { return _requestTwoFactor(); });
        });
    }
    StepSpec spec;
    spec.icon = QStringLiteral("verified_user");
    spec.title = text("two_factor");
    spec.lead = text("onb_totp_lead");
    QLineEdit *input = nullptr;
    // With a setup the step shows the secret, the QR code and the input. Without one it shows the
    // ring while waiting, or after a failure just the error line, as the request is not repeated.
    if (_totp) {
        const QString secret = _totp->secret;
        KitButton *copy = stepButton(text("onb_totp_copy"), KitButton::Style::outlined, QStringLiteral("onb-totp-copy"));
        copy->setLeadingIcon(QStringLiteral("content_copy"), 18);
        connect(copy, &QAbstractButton::clicked, this, [this, secret] {
            QGuiApplication::clipboard()->setText(secret);
            if (auto *host = toolkit::SnackBarHost::of(this))
                host->show(toolkit::SnackBar{text("onb_totp_copied")});
        });
        spec.body.append(copy);
        auto *code = new QrCodeView(_totp->uri, 180, 8);
        code->setObjectName(QStringLiteral("onb-totp-qr"));
        code->setAccessibleName(text("onb_totp_qr"));
        auto *codeRow = new QWidget;
        auto *codeLayout = new QHBoxLayout(codeRow);
        codeLayout->setContentsMargins(0, 0, 0, 0);
        codeLayout->addWidget(code, 0, Qt::AlignHCenter);
        spec.body.append(codeRow);
        // Bound to the page, so the digits survive the redraws that _run makes before and after an
        // attempt.
        input = bindText(makeSixDigitField(QStringLiteral("onb-totp")), _totpCode);
        spec.body.append(new LabelledField(input, text("onb_totp_code")));
    } else if (!_error) {
        spec.body.append(centredProgress(QStringLiteral("onb-totp-progress")));
    }
    spec.body.append(new StepNote(text("onb_totp_email")));
    _errors(spec);

    // Five digits leave it disabled, six enable it. Before the setup arrives there is no input,
    // _totpCode is empty and the button stays off.
    KitButton *enable = stepButton(text("enable"), KitButton::Style::filled, QStringLiteral("onb-totp-enable"),
                                   !_busy && _totpCode.size() == 6);
    // Follows the typing without a redraw. The busy flag is read at each change, so editing during
    // an operation cannot enable the button.
    if (input)
        connect(input, &QLineEdit::textChanged, enable, [this, enable](const QString &typed) {
            enable->setEnabled(!_busy && typed.size() == 6);
        });
    connect(enable, &QAbstractButton::clicked, this, [this] {
        // Fixes the code at the click, whatever is typed while the operation runs.
        const QString code = _totpCode;
        _run([this, code] { return _enableTwoFactor(code); });
    });
    spec.actions.append(enable);
    // If this step closes the list, passing over it ends onboarding, and the label says so. The
    // emptiness check must come first because last() needs an element.
    const bool last = !_shown.steps.isEmpty() && _shown.steps.last() == OnboardingStep::totp;
    KitButton *later = stepButton(text(last ? "onb_later_done" : "onb_later"), KitButton::Style::text,
                                  QStringLiteral("onb-later"), !_busy);
    connect(later, &QAbstractButton::clicked, this, [this] { _skip(OnboardingStep::totp); });
    spec.actions.append(later);
    return _page(OnboardingStep::totp, std::move(spec));
}

// Leaves the answer in _totp for the render that ends _running. If the call throws, _totp stays
// unset and the step shows the error instead.
QCoro::Task<> OnboardingPage::_requestTwoFactor() {
    QPointer<OnboardingPage> self(this);
    AppState &state = _state;
    const Json record = co_await state.totpSetup();
    const JsonFields fields(record, "totp setup");
    // The values are matched by position: uri first, then secret. Both are strings, so a swap
    // would still compile.
    TwoFactorSetup setup{fields.text("uri", QString()), fields.text("secret", QString())};
    if (self)
        _totp = std::move(setup);
}

// Enabling comes first: if the code is refused with an exception, the step is not recorded and the
// user can try again. The page is not touched after the first wait, so no guard pointer is needed.
QCoro::Task<> OnboardingPage::_enableTwoFactor(QString code) {
    AppState &state = _state;
    co_await state.totpEnable(code);
    co_await state.nextOnboardingStep(OnboardingStep::totp);
}
