/*
 * Works out the sign-up step from flags instead of storing it, so going back means clearing the
 * flag that step() reads.
 */
#include "screens/auth/signup_flow.h"

#include "state/signup_checks.h"

SignupFlow::Step SignupFlow::step(bool termsListed) const {
    if (termsListed && !_termsAccepted)
        return Step::terms;
    return _verified ? Step::profile : Step::email;
}

bool SignupFlow::emailChanged(const QString &text) {
    _emailValid = isValidEmail(text);
    if (!_sentTo || text.trimmed() == *_sentTo)
        return false;
    _sentTo.reset();
    return true;
}

SignupFlow::Back SignupFlow::back(bool busy, bool termsListed) {
    if (busy)
        return Back::nothing;
    switch (step(termsListed)) {
    case Step::profile:
        _verified = false;
        // A new code must be sent before the profile can return.
        _sentTo.reset();
        return Back::changeEmail;
    case Step::email:
        if (_termsAccepted && termsListed) {
            _termsAccepted = false;
            return Back::toTerms;
        }
        return Back::toLogin;
    case Step::terms:
        return Back::toLogin;
    }
    return Back::toLogin;
}
