// The steps a new account walks through, where they stand in the
// preferences so that onboarding resumes after a restart, and its end.
#include "state/app_state.h"

#include "api/json_read.h"
#include "crypto/e2ee_service.h"
#include "platform/passkeys.h"
#include "state/app_state_logging.h"
#include "storage/preferences.h"

namespace {

// Holds the id of the account being onboarded; needsOnboarding compares it with the logged-in
// account after a restart.
const QString userKey = QStringLiteral("onboarding_user");
const QString invitedKey = QStringLiteral("onboarding_invited");
const QString doneKey = QStringLiteral("onboarding_done");
const QString passkeyKey = QStringLiteral("onboarding_passkey");
const QString termsKey = QStringLiteral("onboarding_terms");
// This key and the next hold an account id and are not among those _endOnboarding removes, so they
// outlast onboarding.
const QString assistantTipUserKey = QStringLiteral("assistant_tip");
const QString secretCodeRequiredUserKey = QStringLiteral("secret_code_required");

// The steps done on the onboarding page one at a time, after the secret code.
bool isLateStep(OnboardingStep step) { return static_cast<int>(step) > static_cast<int>(OnboardingStep::code); }

}  // namespace

// These names are stored under doneKey and compared by onboardingStep. Renaming one would send an
// account that stopped after that step back to its first late step.
QString onboardingStepName(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::terms:
        return QStringLiteral("terms");
    case OnboardingStep::email:
        return QStringLiteral("email");
    case OnboardingStep::profile:
        return QStringLiteral("profile");
    case OnboardingStep::keys:
        return QStringLiteral("keys");
    case OnboardingStep::code:
        return QStringLiteral("code");
    case OnboardingStep::passkey:
        return QStringLiteral("passkey");
    case OnboardingStep::totp:
        return QStringLiteral("totp");
    case OnboardingStep::permissions:
        return QStringLiteral("permissions");
    }
    return {};
}

// The flag covers the sign-up itself, when the account may not be there yet; afterwards the stored
// id decides, so another account on the same device is not drawn in.
bool AppState::needsOnboarding() const {
    if (_onboarding)
        return true;
    if (!_account.me)
        return false;
    return _prefs.getInt(userKey) == _account.me->id;
}

// An invited account with neither terms nor passkey stored gets profile, keys, code, totp; one not
// invited with both gets terms, email, profile, keys, code, passkey, totp.
QList<OnboardingStep> AppState::onboardingStepsFor(bool invited) const {
    QList<OnboardingStep> steps;
    if (_prefs.getBool(termsKey).value_or(false))
        steps.append(OnboardingStep::terms);
    if (!invited)
        steps.append(OnboardingStep::email);
    steps.append({OnboardingStep::profile, OnboardingStep::keys, OnboardingStep::code});
    if (_prefs.getBool(passkeyKey).value_or(false))
        steps.append(OnboardingStep::passkey);
    steps.append(OnboardingStep::totp);
    return steps;
}

QList<OnboardingStep> AppState::onboardingSteps() const {
    return onboardingStepsFor(_prefs.getBool(invitedKey).value_or(false));
}

// Keys and code are judged from the account's real state, not from the stored step, so they come
// up again while still missing. nullopt means either not known yet or nothing left.
std::optional<OnboardingStep> AppState::onboardingStep() const {
    if (!_account.me || !_e2ee || _e2ee->status() == E2EEStatus::unknown)
        return std::nullopt;
    if (needsE2EESetup())
        return OnboardingStep::keys;
    if (!_account.lockVerifier)
        return OnboardingStep::code;
    QList<OnboardingStep> late;
    for (const OnboardingStep step : onboardingSteps())
        if (isLateStep(step))
            late.append(step);
    const std::optional<QString> done = _prefs.getString(doneKey);
    // Resumes after the recorded step: with passkey and totp as late steps, "passkey" leads to
    // totp and "totp" to nullopt.
    for (qsizetype i = 0; i < late.size(); ++i) {
        if (done == onboardingStepName(late[i])) {
            if (i + 1 == late.size())
                return std::nullopt;
            return late[i + 1];
        }
    }
    // No late step is recorded yet, or the recorded name is not in the list: start with the first.
    return late.isEmpty() ? std::nullopt : std::optional(late.first());
}

QCoro::Task<> AppState::nextOnboardingStep(OnboardingStep step) {
    // Read before _endOnboarding removes the preferences this list is built from.
    const QList<OnboardingStep> steps = onboardingSteps();
    // The passkey step is the last to need the sign-up password.
    if (step == OnboardingStep::passkey)
        _forgetOnboardingPassword();
    if (!steps.isEmpty() && steps.last() == step) {
        if (_account.me)
            _prefs.setInt(assistantTipUserKey, _account.me->id);
        co_await _endOnboarding();
        // Push registration does nothing on this desktop; the notification settings go to the service.
        _refreshWebPush();
    } else {
        _prefs.setString(doneKey, onboardingStepName(step));
    }
    notifyListeners();
}

// On a resume the stored passkey answer stands, so the list of steps does not shift under an
// account halfway through.
QCoro::Task<> AppState::prepareOnboarding(bool first) {
    if (!first && _prefs.contains(passkeyKey))
        co_return;
    // Started before the passkey query is awaited, so the two overlap. Its result is unused, but
    // it must finish before _passkeysOffered and _signupTerms are read.
    QCoro::Task<bool> open = signupOpen();
    const bool available = co_await Passkeys::available();
    co_await open;
    _prefs.setBool(passkeyKey, available && _passkeysOffered);
    if (first)
        _prefs.setBool(termsKey, _signupTerms > 0);
    notifyListeners();
}

QCoro::Task<> AppState::_startOnboarding(Json answer, QString password, bool invited) {
    _onboarding = true;
    _onboardingPassword = password;
    // Kept until after the catch so that both outcomes clear the flag before the exception goes on
    // to the caller.
    std::exception_ptr failure;
    try {
        const JsonFields user(JsonFields(answer, "auth").object("user"), "user");
        // Written before _afterAuth, so the place is already stored if the program stops during
        // it.
        _prefs.setInt(userKey, user.lenientInt("id"));
        _prefs.setBool(invitedKey, invited);
        // A step left from an earlier onboarding would make onboardingStep skip ahead.
        _prefs.remove(doneKey);
        co_await _afterAuth(answer);
        // The new account must choose the secret code of its locked chats.
        _prefs.setInt(secretCodeRequiredUserKey, _account.me->id);
        notifyListeners();
    } catch (...) {
        failure = std::current_exception();
    }
    _onboarding = false;
    if (failure) {
        _forgetOnboardingPassword();
        std::rethrow_exception(failure);
    }
    notifyListeners();
}

void AppState::_forgetOnboardingPassword() {
    if (!_onboardingPassword)
        return;
    // Overwritten first: the text's memory does not keep it once dropped.
    _onboardingPassword->fill(QChar(u'0'));
    _onboardingPassword.reset();
}

// The password is kept only while a passkey step is in the list; nextOnboardingStep then drops it
// when that step is done.
void AppState::_recoveryKeyConfirmed() {
    if (!onboardingSteps().contains(OnboardingStep::passkey))
        _forgetOnboardingPassword();
}

// With userKey gone, needsOnboarding no longer matches the account. The password is dropped here
// too, for paths that never passed the passkey step.
QCoro::Task<> AppState::_endOnboarding() {
    _forgetOnboardingPassword();
    for (const QString &key : {userKey, doneKey, invitedKey, passkeyKey, termsKey})
        _prefs.remove(key);
    co_return;
}
