/*
 * Runs the open sign-up on one widget whose content follows _flow. build() asks _flow for the step
 * and makes the terms, e-mail or profile page; the typed texts stay in members, so they outlast a
 * page. _sendCode(), _verify() and _create() follow one pattern: set a wait flag, render, call the
 * service, then record the result and render again if the screen still exists. They must succeed
 * in that order, because each later call uses the address and code left by the earlier ones. _busy
 * covers sending and creating, _verifying covers the code check.
 */
#include "screens/auth/signup_screen.h"

#include "api/api_exception.h"
#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/auth/auth_state.h"
#include "screens/auth/form_parts.h"
#include "screens/auth/profile_rules.h"
#include "screens/onboarding/step_page.h"
#include "screens/terms/legal_page.h"
#include "screens/terms/terms_parts.h"
#include "screens/terms/terms_screen.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/email_tick.h"
#include "widgets/language_picker.h"
#include "widgets/phone_format.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcSignup, "velmora.screens.signup")

SignupScreen::SignupScreen(AuthState &state, toolkit::Router &router, QWidget *parent)
    : RebuiltScreen(state, parent), _router(router) {
    render();
    // After the first frame: whether the terms and the passkey belong to the steps.
    QPointer<SignupScreen> self(this);
    // Deferred to the event loop, so the page drawn above does not wait for the answer;
    // steps.terms is read afresh at each build().
    QTimer::singleShot(0, this, [self] {
        if (self)
            runDetached(self->state().prepareOnboarding(true), lcSignup(), "onboarding: ");
    });
}

void SignupScreen::showEvent(QShowEvent *event) {
    RebuiltScreen::showEvent(event);
    // The priority is one above the router's. A repeated show event assigns a new registration
    // over the old one, so they do not pile up.
    _backRequest = toolkit::BackDispatcher::of(this).add(
        [this] {
            // The handler returns true whatever _back() did, also while busy, when _flow answers
            // nothing and the step stays.
            _back();
            return true;
        },
        toolkit::BackDispatcher::router + 1);
}

// Serves both the first sending and the resend. If a resend fails, codeSent() is not reached, so
// the earlier address and the typed code remain usable.
QCoro::Task<> SignupScreen::_sendCode() {
    QPointer<SignupScreen> self(this);
    AuthState &state = this->state();
    _busy = true;
    _error.reset();
    render();
    // The copy makes sure that the address recorded after the wait is the one the code really went
    // to.
    const QString email = _email;
    try {
        co_await state.signupStart(email);
        if (self) {
            // Recording the address opens the code field at the next render. A code typed earlier
            // is dropped, because a new one is on its way.
            _flow.codeSent(email);
            _code.clear();
            // A request for emailStep() to focus the code field once; it clears the flag itself.
            _focusCode = true;
        }
    } catch (const std::exception &failure) {
        if (self)
            _error = l10n::trError(QLocale(state.language()), failure);
    }
    if (self) {
        _busy = false;
        render();
    }
}

QCoro::Task<> SignupScreen::_verify() {
    // Typing the sixth digit and pressing Enter both lead here, so a second start during a check
    // must end at once. canVerify() also guarantees that sentTo() holds a value, which the
    // dereference below relies on.
    if (!_flow.canVerify(_code) || _verifying)
        co_return;
    QPointer<SignupScreen> self(this);
    AuthState &state = this->state();
    _verifying = true;
    _error.reset();
    render();
    const QString email = *_flow.sentTo();
    const QString code = _code;
    try {
        co_await state.signupVerify(email, code);
        if (self) {
            // Focus is taken off the code field before the render that replaces the e-mail page
            // with the profile.
            if (QWidget *focused = focusWidget())
                focused->clearFocus();
            // From here step() answers profile. _code is kept on purpose, since _create() has to
            // send it again.
            _flow.setVerified(true);
        }
    } catch (const std::exception &failure) {
        if (self)
            _error = l10n::trError(QLocale(state.language()), failure);
    }
    if (self) {
        _verifying = false;
        render();
    }
}

QCoro::Task<> SignupScreen::_create() {
    // Local rules come first and cost no request. Field errors are switched on for any refusal,
    // while the error line is filled only when the refusal carries a message key.
    if (const auto refusal = profileRefusal(_profile)) {
        _showFieldErrors = true;
        _error.reset();
        if (refusal->messageKey)
            _error = text(*refusal->messageKey);
        render();
        co_return;
    }
    const QString phone = enteredPhone(_profile.phone);
    // The open sign-up checks the phone number before asking the service, so a malformed one stops
    // here without a busy state.
    if (!isValidPhoneNumber(phone)) {
        _error = text(QStringLiteral("err_invalid_phone"));
        render();
        co_return;
    }
    QPointer<SignupScreen> self(this);
    AuthState &state = this->state();
    _busy = true;
    _error.reset();
    render();
    // The address that was proved is sent, not the raw text of the e-mail field.
    const QString email = _flow.sentTo().value_or(QString());
    const ProfileTexts profile = _profile;
    const QString code = _code;
    try {
        co_await state.signupFinish(email, code, profile.username, profile.displayName, profile.password, phone);
    } catch (const ApiException &refusal) {
        if (self) {
            if (refusal.error == u"invalid_code") {
                // This undoes the verification but keeps the address, so the next render shows the
                // e-mail step with an empty code field and this error, ready for another code.
                _flow.codeRefused();
                _code.clear();
                _error = l10n::trError(QLocale(state.language()), refusal);
            } else if (refusal.error == u"invalid_username") {
                // The username problem is left to the field errors; the general line stays empty.
                _showFieldErrors = true;
            } else {
                _error = l10n::trError(QLocale(state.language()), refusal);
            }
        }
    } catch (const std::exception &failure) {
        if (self)
            _error = l10n::trError(QLocale(state.language()), failure);
    }
    // Runs after success as well as failure, provided the screen was not destroyed in the
    // meantime.
    if (self) {
        _busy = false;
        render();
    }
}

void SignupScreen::_back() {
    // back() has already changed the step when it returns, so the cases below only tidy the
    // screen's own texts and redraw. The typed profile is not cleared here.
    switch (_flow.back(_busy, state().onboardingSteps(false).terms)) {
    case SignupFlow::Back::nothing:
        return;
    case SignupFlow::Back::changeEmail:
        // The flow has forgotten the address, so the code that belonged to it must go too.
        _code.clear();
        _error.reset();
        render();
        return;
    case SignupFlow::Back::toTerms:
        render();
        return;
    case SignupFlow::Back::toLogin:
        _router.go(QStringLiteral("/login"));
        return;
    }
}

QWidget *SignupScreen::build() {
    const AuthState::Steps steps = state().onboardingSteps(false);
    // With terms the order is terms 1, e-mail 2, profile 3; without them e-mail is 1 and profile
    // 2.
    const int offset = steps.terms ? 1 : 0;
    switch (_flow.step(steps.terms)) {
    case SignupFlow::Step::terms:
        return termsStep(
            state(), steps.total, [this] { _back(); },
            [this] {
                _flow.acceptTerms();
                render();
            },
            [this] { _router.go(QStringLiteral("/login")); }, roomy(this));
    case SignupFlow::Step::profile:
        return profileStep(2 + offset, steps.total);
    case SignupFlow::Step::email:
        break;
    }
    return emailStep(1 + offset, steps.total);
}

QWidget *SignupScreen::emailStep(int number, int total) {
    const auto tr = [this](const char *key) { return text(QString::fromLatin1(key)); };
    const bool sent = _flow.sentTo().has_value();
    QList<QWidget *> body;

    QLineEdit *email = makeTextField(QStringLiteral("signup-email"));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
    // Locked during both waits: an edit then could make the flow forget the address whose code is
    // being sent or checked.
    email->setEnabled(!_busy && !_verifying);
    email->setTextMargins(0, 0, 28, 0);  // room for the tick
    bindText(email, _email, [this](const QString &now) {
        // Both values are read before emailChanged(), which may alter them. Rendering only when
        // one flips lets the user type on without the page being rebuilt for each character.
        const bool wasValid = _flow.emailValid();
        const bool wasSent = _flow.sentTo().has_value();
        if (_flow.emailChanged(now)) {
            _code.clear();
            _error.reset();
        }
        if (wasValid != _flow.emailValid() || wasSent != _flow.sentTo().has_value())
            render();
    });
    connect(email, &QLineEdit::returnPressed, this, [this] {
        // Enter does not go through the button, so its enabled state gives no protection and the
        // condition is tested here.
        if (_flow.canSend(_busy))
            runDetached(_sendCode(), lcSignup(), "sign-up code: ");
    });
    atFieldEnd(email, new EmailTick(email));
    body.append(new LabelledField(email, tr("email")));
    // The field is the timer's context, so the call is dropped if a render deletes it first. Once
    // a code was sent, focus is left alone for the code field.
    if (!sent && !_busy)
        QTimer::singleShot(0, email, [email] { email->setFocus(); });

    auto *send = new BusyButton(sent ? tr("signup_resend") : tr("signup_send_code"),
                                sent ? QStringLiteral("signup-resend") : QStringLiteral("signup-send-code"), sent);
    // Resending is also held back during a check, since a new code would replace the one being
    // checked.
    send->setBusy(_busy, sent ? !_verifying && _flow.emailValid() : _flow.emailValid());
    connect(send, &BusyButton::clicked, this, [this] { runDetached(_sendCode(), lcSignup(), "sign-up code: "); });
    body.append(send);
    if (sent) {
        QLabel *sentLine = makeMutedText(text(QStringLiteral("signup_code_sent"), {{QStringLiteral("email"), *_flow.sentTo()}}));
        sentLine->setObjectName(QStringLiteral("signup-code-sent"));
        body.append(sentLine);
    }

    QLineEdit *code = bindText(makeSixDigitField(QStringLiteral("signup-code")), _code, [this](const QString &now) {
        // The first edit after an error removes the message, so it does not stand beside a new
        // attempt.
        if (_error) {
            _error.reset();
            render();
        }
        // Six characters start the check without a button press.
        if (now.size() == 6 && !_verifying)
            runDetached(_verify(), lcSignup(), "sign-up check: ");
    });
    QFont digits = code->font();
    digits.setPixelSize(24);
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    digits.setStyleHint(QFont::Monospace);
    code->setFont(digits);
    code->setAlignment(Qt::AlignCenter);
    code->setEnabled(sent && !_verifying);
    // Enter can be pressed at any length because _verify() tests the code itself. It also lets the
    // user retry the same code after a failed check, when the text does not change.
    connect(code, &QLineEdit::returnPressed, this, [this] { runDetached(_verify(), lcSignup(), "sign-up check: "); });
    if (_verifying)
        atFieldEnd(code, new ProgressRing(Theme::current().color(ColorRole::primary)));
    body.append(new LabelledField(code, tr("signup_code")));
    // The flag is cleared before the focus is set, so later renders do not pull the focus back
    // here.
    if (_focusCode && sent) {
        _focusCode = false;
        QTimer::singleShot(0, code, [code] { code->setFocus(); });
    }
    body.append(makeFormError(_error.value_or(QString())));

    if (sent) {
        body.append(makeMutedText(tr("signup_existing_hint"), true));
        KitButton *forgot = makeLinkButton(tr("forgot_password"), QStringLiteral("signup-forgot"));
        // The address is read at the click. That is valid because this link exists only while one
        // is recorded, and forgetting it triggers a render.
        connect(forgot, &QAbstractButton::clicked, this, [this] { _router.go(QStringLiteral("/forgot"), *_flow.sentTo()); });
        body.append(forgot);
    }
    // In a shown window the links need a height of at least 340: at 339 they are left out. A
    // screen not yet visible, as in the constructor, gets them regardless of height.
    if (window()->height() >= 340 || !isVisible()) {
        KitButton *toLogin = makeLinkButton(tr("back_to_login"), QStringLiteral("signup-back-to-login"));
        connect(toLogin, &QAbstractButton::clicked, this, [this] { _router.go(QStringLiteral("/login")); });
        KitButton *privacy = makeLinkButton(tr("about_privacy"), QStringLiteral("signup-about-privacy"));
        connect(privacy, &QAbstractButton::clicked, this, [this] {
            openInBrowser(QUrl(state().serviceUrl() + QStringLiteral("/privacy?lang=") + state().language()));
        });
        auto *links = new QWidget;
        auto *linksLayout = new QVBoxLayout(links);
        linksLayout->setContentsMargins(0, 8, 0, 0);
        linksLayout->setSpacing(0);
        linksLayout->addWidget(toLogin, 0, Qt::AlignHCenter);
        linksLayout->addWidget(privacy, 0, Qt::AlignHCenter);
        linksLayout->addWidget(new LanguageLink);
        body.append(links);
    }

    StepSpec spec;
    spec.language = state().language();
    spec.number = number;
    spec.total = total;
    spec.icon = QStringLiteral("mail_outline");
    spec.title = tr("onb_email_title");
    spec.lead = tr("onb_email_lead");
    spec.body = body;
    // During a wait the page gets no back handler at all.
    if (!_busy)
        spec.onBack = [this] { _back(); };
    auto *page = new StepPage(std::move(spec));
    page->setObjectName(QStringLiteral("email"));
    return page;
}

QWidget *SignupScreen::profileStep(int number, int total) {
    const auto tr = [this](const char *key) { return text(QString::fromLatin1(key)); };
    const auto create = [this] { runDetached(_create(), lcSignup(), "sign-up: "); };
    auto *createButton = new BusyButton(tr("create_account"), QStringLiteral("signup-create"));
    createButton->button()->setText(tr("create_account"));
    // Creation is shown as a wait by the page through spec.busy; the button is merely disabled.
    createButton->setBusy(false, !_busy);
    connect(createButton, &BusyButton::clicked, this, create);

    StepSpec spec;
    spec.language = state().language();
    spec.number = number;
    spec.total = total;
    spec.icon = QStringLiteral("person");
    spec.title = tr("onb_profile_title");
    spec.lead = tr("onb_profile_lead");
    spec.body = {emailConfirmedRow(state().language(), _flow.sentTo().value_or(QString())),
                 new ProfileFields(state().language(), _profile, create, _showFieldErrors),
                 makeFormError(_error.value_or(QString()))};
    // Relies on the form error being the last entry of spec.body.
    if (_error)
        spec.reveal = spec.body.last();
    spec.actions = {createButton};
    if (!_busy)
        spec.onBack = [this] { _back(); };
    spec.busy = _busy;
    auto *page = new StepPage(std::move(spec));
    page->setObjectName(QStringLiteral("profile"));
    return page;
}
