/*
 * Puts the application state behind the interface the sign-in screens use: each call goes to the
 * one `AppState` held by reference, and nothing is cached here. The getters read it at the moment
 * of the call, and its `changed` signal is passed on so that the screens know when to read again.
 * The operations are coroutines that await the matching call. They catch nothing, so a refusal or
 * failure reaches the awaiting screen as the exception the state threw.
 */
#include "screens/auth/app_auth_state.h"

#include "api/api_client.h"
#include "api/sign_ins.h"
#include "state/app_state.h"
#include "api/json.h"

AppAuthState::AppAuthState(AppState &state, QObject *parent) : AuthState(parent), _state(state) {
    // Signal to signal: a change of the state comes out as this object's own `changed`. The state
    // is kept by reference and must outlive this object.
    connect(&state, &AppState::changed, this, &AuthState::changed);
}

QString AppAuthState::language() const { return _state.locale(); }

QString AppAuthState::serviceUrl() const { return _state.api().baseUrl(); }

bool AppAuthState::passkeysOffered() const { return _state.passkeysOffered(); }

bool AppAuthState::invitesAllowed() const { return _state.signupInvites(); }

AuthState::Steps AppAuthState::onboardingSteps(bool invited) const {
    // Asked once, so both parts of the answer describe the same list. With the terms and two
    // further steps the result is {true, 3}. The cast is needed because the braces accept no
    // narrowing from the list's size type.
    const QList<OnboardingStep> steps = _state.onboardingStepsFor(invited);
    return {steps.contains(OnboardingStep::terms), int(steps.size())};
}

QString AppAuthState::footerText() const { return _state.footerText(); }

std::optional<AppUpdate> AppAuthState::availableUpdate() const {
    // Without an update service there is nothing to install with, so no update is reported,
    // whatever `update()` holds.
    return _state.updates() ? _state.update() : std::nullopt;
}

// Ends without doing anything when there is no update service. The view is a reference used across
// the await, so the caller must keep it alive until the task has finished.
QCoro::Task<> AppAuthState::installUpdate(UpdateView &view, AppUpdate update) {
    if (UpdateService *updates = _state.updates())
        co_await updates->install(view, std::move(update));
}

// Each operation hands its arguments on in named variables: g++ 12 mishandles
// temporaries passed straight into an awaited call.
QCoro::Task<bool> AppAuthState::signupOpen() {
    AppState &state = _state;
    co_return co_await state.signupOpen();
}

QCoro::Task<> AppAuthState::prepareOnboarding(bool first) {
    AppState &state = _state;
    co_await state.prepareOnboarding(first);
}

// An absent `totpCode` and an empty one are different values, and the difference is kept on the
// way through. The parameters are taken by value so that they live in the coroutine while it is
// suspended.
QCoro::Task<> AppAuthState::login(QString email, QString password, QString emailCode, std::optional<QString> totpCode) {
    AppState &state = _state;
    co_await state.login(std::move(email), std::move(password), std::move(emailCode), std::move(totpCode));
}

QCoro::Task<> AppAuthState::loginWithRecoveryKey(QString email, QString password, QString recoveryKey) {
    AppState &state = _state;
    co_await state.loginWithRecoveryKey(std::move(email), std::move(password), std::move(recoveryKey));
}

QCoro::Task<bool> AppAuthState::loginWithPasskey() {
    AppState &state = _state;
    const PasskeySignIn outcome = co_await state.loginWithPasskey();
    // Narrows the outcome to one question. Any outcome but `unlocked` gives false, which the
    // log-in screen answers with its approval notice; a failed sign-in arrives as an exception
    // instead.
    co_return outcome == PasskeySignIn::unlocked;
}

QCoro::Task<> AppAuthState::signupStart(QString email) {
    AppState &state = _state;
    co_await state.signupStart(std::move(email));
}

QCoro::Task<> AppAuthState::signupVerify(QString email, QString code) {
    AppState &state = _state;
    co_await state.signupVerify(std::move(email), std::move(code));
}

QCoro::Task<> AppAuthState::signupFinish(QString email, QString code, QString username, QString displayName,
                                         QString password, QString phone) {
    AppState &state = _state;
    co_await state.signupFinish(std::move(email), std::move(code), std::move(username), std::move(displayName),
                                std::move(password), std::move(phone));
}

QCoro::Task<Json> AppAuthState::checkInvitation(QString code) {
    AppState &state = _state;
    co_return co_await state.checkInvitation(std::move(code));
}

// The state's method carries a trailing underscore because `register` is a reserved word in C++.
QCoro::Task<> AppAuthState::registerInvited(QString code, QString username, QString displayName, QString password,
                                            QString phone) {
    AppState &state = _state;
    co_await state.register_(std::move(code), std::move(username), std::move(displayName), std::move(password),
                             std::move(phone));
}

QCoro::Task<> AppAuthState::forgotPassword(QString email) {
    AppState &state = _state;
    co_await state.forgotPassword(std::move(email));
}

QCoro::Task<> AppAuthState::resetPassword(QString token, QString password, bool removePasskeys) {
    AppState &state = _state;
    co_await state.resetPassword(std::move(token), std::move(password), removePasskeys);
}

QCoro::Task<> AppAuthState::acceptTerms() {
    AppState &state = _state;
    co_await state.acceptTerms();
}

QCoro::Task<Json> AppAuthState::legalText(QString kind) {
    AppState &state = _state;
    co_return co_await state.legalText(std::move(kind));
}
