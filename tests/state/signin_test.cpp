// Signing in and up through the loopback service: the bodies sent, second
// factors, the recovery challenge, wrong codes, attempt limits, sign-up by
// e-mail and by invitation, forgotten passwords and onboarding.
#include "account_fixture.h"

#include "crypto/crockford_base32.h"
#include "crypto/recovery_key.h"

namespace {

// Sign-in to an account that already exists on the service. The second factor is written straight
// into the service's store, so no test has to set it up through the client.
class SignInTest : public AccountTest {
protected:
    // A second factor enabled on alice's account; its secret.
    QByteArray enableTotp() {
        const QByteArray secret = QByteArray(20, 'k');
        accounts().totpSecrets[userId] = secret;
        return secret;
    }
    static QString currentCode(const QByteArray &secret) {
        // Reckoned from the system's time and asked for again at each use, since a TOTP code
        // changes with its time step.
        return AccountStore::totpCode(secret, QDateTime::currentDateTimeUtc());
    }
};

TEST_F(SignInTest, PasswordSignInSendsTheDeviceAndStoresTheToken) {
    logIn();
    EXPECT_TRUE(state->loggedIn());
    EXPECT_EQ(state->me()->id, userId);
    const Json body = lastBody(QStringLiteral("/api/auth/login"));
    // A missing field would read as null here, so this tells an empty email_code that was sent
    // from one left out. The totp_code below is the opposite case: not given, it is not sent at
    // all.
    EXPECT_EQ(body.value("email_code", Json()), Json(""));
    EXPECT_FALSE(body.contains("totp_code"));
    EXPECT_EQ(body["device_name"], "Linux");
    EXPECT_EQ(body["platform"], "linux");
    // The stored token is the one the service handed out, and it works.
    EXPECT_TRUE(service.userIdForToken(*runTask(secrets.read(QStringLiteral("token")))));
}

TEST_F(SignInTest, SecondFactorIsAskedAndChecked) {
    const QByteArray secret = enableTotp();
    // No code and an empty code are both answered as a missing one. The wrong code is chosen
    // against the current one: 000000, unless that happens to be right, then 111111, so the last
    // row cannot pass by chance.
    const struct {
        std::optional<QString> code;
        int status;
        const char *error;
    } refusals[] = {
        {std::nullopt, 401, "totp_required"},
        {QString(), 401, "totp_required"},
        {QStringLiteral("000000") == currentCode(secret) ? QStringLiteral("111111") : QStringLiteral("000000"), 401,
         "invalid_totp"},
    };
    for (const auto &refusal : refusals) {
        const ApiException error = apiFailureOf(state->login(email, password, QString(), refusal.code));
        EXPECT_EQ(error.status, refusal.status);
        EXPECT_EQ(error.error, QString::fromLatin1(refusal.error));
    }
    // A code that is not empty goes as typed, spaces and all.
    apiFailureOf(state->login(email, password, QString(), QStringLiteral("  ")));
    // The e-mail address and the e-mailed code are trimmed before use, this code is not.
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/login"))["totp_code"], "  ");
    EXPECT_FALSE(state->loggedIn());

    runTask(state->login(email, password, QString(), currentCode(secret)));
    EXPECT_TRUE(state->loggedIn());
}

TEST_F(SignInTest, EmailedCodeIsSentThenRequired) {
    // With this set, the password alone is refused, and that refused attempt is also what sends
    // the code read below.
    service.user(userId)["login_email_code"] = true;
    EXPECT_EQ(apiFailureOf(state->login(email, password, QString())).error, QStringLiteral("email_code_required"));
    const std::optional<QString> code = accounts().lastCode(email, QStringLiteral("login"));
    ASSERT_TRUE(code);
    // A guess with a letter in it cannot equal a code made up of digits. The refusal leaves the
    // mailed code usable, as the next sign-in shows.
    EXPECT_EQ(apiFailureOf(state->login(email, password, QStringLiteral("999999x"))).error,
              QStringLiteral("invalid_email_code"));
    // Both address and code carry stray spaces; the sign-in works, and the body checked below
    // holds the bare address.
    runTask(state->login(QStringLiteral("  ") + email, password, QStringLiteral(" ") + *code + QStringLiteral(" ")));
    EXPECT_TRUE(state->loggedIn());
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/login"))["email"], email.toStdString());
}

TEST_F(SignInTest, WrongPasswordsLockTheAddressForAWhile) {
    // All attempts up to the limit, the last included, are still answered as wrong passwords. Only
    // the one after them gets 429, and it does so with the right password, so the lock is checked
    // ahead of the password.
    for (int attempt = 0; attempt < AccountStore::attemptLimit; ++attempt)
        EXPECT_EQ(apiFailureOf(state->login(email, QStringLiteral("wrong"), QString())).error,
                  QStringLiteral("invalid_credentials"));
    const ApiException locked = apiFailureOf(state->login(email, password, QString()));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.error, QStringLiteral("too_many_requests"));
    EXPECT_FALSE(state->loggedIn());
}

TEST_F(SignInTest, RecoveryKeyAnswersTheChallengeAndRemovesTheSecondFactor) {
    // The factor has to be on first, as its removal is part of what a successful recovery is
    // checked for.
    enableTotp();
    const QString recoveryKey = registerRecoveryKey();
    const QString start = QStringLiteral("/api/auth/totp-recovery/start");

    // A text that is not a recovery key fails before any request.
    expectApiError(apiFailureOf(state->loginWithRecoveryKey(email, password, QStringLiteral("not a key"))), 400,
                   QStringLiteral("invalid_recovery_key"), QString());
    EXPECT_TRUE(service.requestsTo(start).empty());
    // A well-formed key that is not the account's cannot open the challenge.
    const QString otherKey = formatBase32(newRecoverySecret());
    expectApiError(apiFailureOf(state->loginWithRecoveryKey(email, password, otherKey)), 401,
                   QStringLiteral("invalid_recovery_key"), QString());
    // One start and no finish: the client notices that the key does not open the challenge and
    // stops there, without sending an answer to the service.
    EXPECT_EQ(service.requestsTo(start).size(), 1u);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/auth/totp-recovery/finish")).empty());

    runTask(state->loginWithRecoveryKey(email, password, recoveryKey));
    EXPECT_TRUE(state->loggedIn());
    // The factor is gone from the service's store, not merely passed over for this one sign-in.
    EXPECT_FALSE(accounts().totpSecrets.contains(userId));
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/totp-recovery/finish"))["platform"], "linux");
}

TEST_F(SignInTest, ForgottenPasswordIsResetByTheMailedLinkOnce) {
    // Signed in first, so that the reset has a running session to end.
    logIn();
    // Copied now, because the state drops its token when the session ends.
    const QString oldToken = *state->api().token;
    // An unknown address does not make the call fail, it just gets no code; the caller cannot tell
    // from the outcome whether an account exists.
    runTask(state->forgotPassword(QStringLiteral("nobody@velmora.test")));
    EXPECT_FALSE(accounts().lastCode(QStringLiteral("nobody@velmora.test"), QStringLiteral("password_reset")));
    runTask(state->forgotPassword(QStringLiteral(" ") + email));
    const QString resetToken = *accounts().lastCode(email, QStringLiteral("password_reset"));

    // A refused password must not use up the link's token: the same token works for the next
    // attempt and is refused only after that success.
    EXPECT_EQ(apiFailureOf(state->resetPassword(resetToken, QStringLiteral("short"))).error,
              QStringLiteral("too_simple_password"));
    const QString newPassword = QStringLiteral("a much better one");
    runTask(state->resetPassword(resetToken, newPassword, true));
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/password/reset"))["remove_passkeys"], true);
    EXPECT_EQ(apiFailureOf(state->resetPassword(resetToken, newPassword)).error, QStringLiteral("invalid_reset_code"));
    // Every session ended; the old password no longer works, the new one does.
    EXPECT_FALSE(service.userIdForToken(oldToken));
    // Nobody calls logout() here. The state finds out from the service that its session is over,
    // which takes some turns of the event loop, hence the wait.
    EXPECT_TRUE(waitUntil([this] { return !state->loggedIn(); }));
    EXPECT_EQ(apiFailureOf(state->login(email, password, QString())).error, QStringLiteral("invalid_credentials"));
    runTask(state->login(email, newPassword, QString()));
    EXPECT_TRUE(state->loggedIn());
}

TEST_F(SignInTest, SignOutEndsTheTokenAndSurvivesAnUnreachableService) {
    logIn();
    const QString token = *state->api().token;
    runTask(state->logout());
    EXPECT_FALSE(state->loggedIn());
    EXPECT_FALSE(service.userIdForToken(token));

    logIn();
    // This logout request fails on the way. logout() must not pass that failure on, which runTask
    // would throw, and must still remove the stored token, or the next start would find it.
    service.dropNext("POST", QStringLiteral("/api/auth/logout"), -1);
    runTask(state->logout());
    EXPECT_FALSE(state->loggedIn());
    EXPECT_FALSE(secrets.contains(QStringLiteral("token")));
}

// Sign-up of a second person, next to the fixture's alice. The address and password are shared by
// the tests so that the codes can be looked up by address.
class SignUpTest : public AccountTest {
protected:
    const QString newEmail = QStringLiteral("bob@velmora.test");
    const QString newPassword = QStringLiteral("bobs long password");

    // The address is sent with a leading space but looked up without it, so a code is found only
    // if the client trimmed it. Without a code the result is empty, which a caller should check
    // before using it.
    QString startSignup() {
        runTask(state->signupStart(QStringLiteral(" ") + newEmail));
        return accounts().lastCode(newEmail, QStringLiteral("signup")).value_or(QString());
    }
    // There is no step while the status of the keys is unknown, so this waits for one. If none
    // appears in time, the empty value is returned and the caller's comparison fails.
    std::optional<OnboardingStep> settledStep() {
        waitUntil([this] { return state->onboardingStep().has_value(); });
        return state->onboardingStep();
    }
};

TEST_F(SignUpTest, ByEmailWalksTheOnboardingStepsInOrder) {
    // Set before prepareOnboarding, which fetches the version; signupFinish later sends that same
    // 3 back as terms_version.
    accounts().termsVersion = 3;
    runTask(state->prepareOnboarding(true));
    EXPECT_EQ(prefs->getBool(QStringLiteral("onboarding_terms")), true);
    // Passkeys are never available on this desktop.
    EXPECT_EQ(prefs->getBool(QStringLiteral("onboarding_passkey")), false);
    EXPECT_EQ(state->signupTerms(), 3);

    const QString code = startSignup();
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/signup/start")), (Json{{"email", "bob@velmora.test"}, {"locale", "fr"}}));
    // Neither a wrong guess nor a successful verify uses up the code: the same one is verified
    // next and then sent once more by signupFinish.
    EXPECT_EQ(apiFailureOf(state->signupVerify(newEmail, QStringLiteral("wrong"))).error, QStringLiteral("invalid_code"));
    runTask(state->signupVerify(newEmail, code));
    // Names go in with stray spaces and the phone as a single space. The body then holds the bare
    // name, and no handsfree_phone at all, since a blank number counts as none.
    runTask(state->signupFinish(newEmail, code, QStringLiteral(" bob "), QStringLiteral(" Bob "), newPassword,
                                QStringLiteral(" ")));
    const Json body = lastBody(QStringLiteral("/api/auth/signup/finish"));
    EXPECT_EQ(body["terms_version"], 3);
    EXPECT_EQ(body["email_code"], true);
    EXPECT_EQ(body["username"], "bob");
    EXPECT_FALSE(body.contains("handsfree_phone"));

    ASSERT_TRUE(state->loggedIn());
    const qint64 bob = state->me()->id;
    EXPECT_NE(bob, userId);
    EXPECT_TRUE(state->needsOnboarding());
    // The password stays in memory for as long as onboarding lasts and is dropped when its last
    // step is done.
    EXPECT_EQ(state->onboardingPassword(), newPassword);
    // The preference holds the account's id rather than a flag, which ties it to this account;
    // assistant_tip below works alike.
    EXPECT_EQ(prefs->getInt(QStringLiteral("secret_code_required")), bob);
    // Terms and email are in because the service has a terms version and the sign-up went by mail;
    // passkey is out because its preference is false. The list gives the order of all steps, while
    // onboardingStep() starts at the first late one still open, which is keys.
    const QList<OnboardingStep> steps{OnboardingStep::terms, OnboardingStep::email, OnboardingStep::profile,
                                      OnboardingStep::keys, OnboardingStep::code, OnboardingStep::totp};
    EXPECT_EQ(state->onboardingSteps(), steps);
    // Keys first, while the account has none and until its recovery key is confirmed.
    EXPECT_EQ(settledStep(), OnboardingStep::keys);
    runTask(state->activateE2EE());
    runTask(state->setRecoveryKeyUnconfirmed(false));
    // Then the secret code of locked chats, until the service holds its verifier.
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::code);
    // Handed straight to the state, without the realtime connection. The verifier is what
    // completes the step; the list of locked chats may stay empty.
    state->_onEvent(QStringLiteral("locks"), Json{{"conversation_ids", Json::array()}, {"verifier", "v1$abc"}});
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::totp);

    // Once the late steps are done, onboarding ends and the tip is due.
    runTask(state->nextOnboardingStep(OnboardingStep::totp));
    EXPECT_FALSE(state->needsOnboarding());
    EXPECT_FALSE(state->onboardingPassword());
    EXPECT_EQ(prefs->getInt(QStringLiteral("assistant_tip")), bob);
    EXPECT_FALSE(prefs->contains(QStringLiteral("onboarding_terms")));
}

// The account starts in the language the person chose on the sign-in screen,
// and the session that follows keeps it.
TEST_F(SignUpTest, TheLanguageChosenBeforeSignUpIsTheAccountsAndStays) {
    // Chosen to differ from the fixture's "fr", so falling back to the default at any stage would
    // show. The value is followed through both requests, the service's account, the state and the
    // preferences.
    runTask(state->setLocale(QStringLiteral("de")));
    const QString code = startSignup();
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/signup/start"))["locale"], "de");
    runTask(state->signupFinish(newEmail, code, QStringLiteral("bob"), QStringLiteral("Bob"), newPassword, QString()));
    ASSERT_TRUE(state->loggedIn());
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/signup/finish"))["locale"], "de");
    EXPECT_EQ(service.user(state->me()->id)["locale"], "de");
    EXPECT_EQ(state->locale(), QStringLiteral("de"));
    EXPECT_EQ(prefs->getString(QStringLiteral("locale")), QStringLiteral("de"));
}

TEST_F(SignUpTest, WrongCodesLockTheSignUpForAWhile) {
    const QString code = startSignup();
    // The count works as for passwords: each wrong code up to the limit gets invalid_code, and
    // after that even the right code is turned away with 429.
    for (int attempt = 0; attempt < AccountStore::attemptLimit; ++attempt)
        EXPECT_EQ(apiFailureOf(state->signupVerify(newEmail, QStringLiteral("000000x"))).error,
                  QStringLiteral("invalid_code"));
    const ApiException locked = apiFailureOf(state->signupVerify(newEmail, code));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.error, QStringLiteral("too_many_requests"));
}

TEST_F(SignUpTest, TakenNamesAndWeakPasswordsAreRefused) {
    const QString code = startSignup();
    // The same error name comes with two statuses: 409 for a name already taken, 400 for one with
    // a character that is not allowed. All rows share one code, so a refused finish must not make
    // the following row fail on the code instead.
    const struct {
        QString username;
        QString password;
        int status;
        const char *error;
    } refusals[] = {
        {QStringLiteral("alice"), newPassword, 409, "invalid_username"},
        {QStringLiteral("b/o"), newPassword, 400, "invalid_username"},
        {QStringLiteral("bob"), QStringLiteral("short"), 400, "too_simple_password"},
    };
    for (const auto &refusal : refusals) {
        const ApiException error =
            apiFailureOf(state->signupFinish(newEmail, code, refusal.username, QStringLiteral("Bob"), refusal.password, {}));
        EXPECT_EQ(error.status, refusal.status) << refusal.error;
        EXPECT_EQ(error.error, QString::fromLatin1(refusal.error));
    }
    // A refused finish must leave neither a session nor an onboarding begun.
    EXPECT_FALSE(state->loggedIn());
    EXPECT_FALSE(state->needsOnboarding());
}

TEST_F(SignUpTest, VerifyTakesOnlyAMissingStepAsSuccess) {
    // A service without the verify step: its path is unknown.
    service.failNext("POST", QStringLiteral("/api/auth/signup/verify"),
                     ServiceResponse::error(404, QStringLiteral("not_found"), QStringLiteral("not found")));
    // The refusal above holds for one request only. The client treats not_found as a missing step
    // and succeeds, while the second call reaches the real route, where no code was ever asked for
    // this address. The status is 404 both times, so the client has to go by the error name.
    runTask(state->signupVerify(newEmail, QStringLiteral("123456")));
    // A 404 that refuses the code itself is reported.
    const ApiException error = apiFailureOf(state->signupVerify(newEmail, QStringLiteral("123456")));
    EXPECT_EQ(error.status, 404);
    EXPECT_EQ(error.error, QStringLiteral("invalid_code"));
}

TEST_F(SignUpTest, ByInvitationSkipsTheEmailStep) {
    // The invitation carries the address, which register_ is never given; the new account ends up
    // with it all the same.
    accounts().invites[QStringLiteral("INVITE-1")] = AccountStore::Invite{userId, newEmail};
    runTask(state->prepareOnboarding(true));
    EXPECT_EQ(apiFailureOf(state->register_(QStringLiteral("INVITE-2"), QStringLiteral("bob"), QStringLiteral("Bob"),
                                            newPassword, {}))
                  .error,
              QStringLiteral("invalid_code"));
    // The choices were prepared above, but a refused registration must not start onboarding with
    // them.
    EXPECT_FALSE(state->needsOnboarding());
    runTask(state->register_(QStringLiteral("INVITE-1"), QStringLiteral("bob"), QStringLiteral("Bob"), newPassword,
                             QStringLiteral(" +33 6 ")));
    // Trimmed at both ends, with the space inside the number kept.
    EXPECT_EQ(lastBody(QStringLiteral("/api/auth/register"))["handsfree_phone"], "+33 6");
    EXPECT_FALSE(lastBody(QStringLiteral("/api/auth/register")).contains("terms_version"));
    ASSERT_TRUE(state->loggedIn());
    EXPECT_EQ(state->me()->email, newEmail);
    // No terms version is set on the service in this test and no address needs confirming, so both
    // of those steps are missing and terms_version is not sent.
    const QList<OnboardingStep> steps{OnboardingStep::profile, OnboardingStep::keys, OnboardingStep::code,
                                      OnboardingStep::totp};
    EXPECT_EQ(state->onboardingSteps(), steps);
    // The code is used up.
    EXPECT_FALSE(accounts().invites.contains(QStringLiteral("INVITE-1")));
}

TEST_F(SignUpTest, SigningOutDuringOnboardingEndsIt) {
    const QString code = startSignup();
    runTask(state->signupFinish(newEmail, code, QStringLiteral("bob"), QStringLiteral("Bob"), newPassword, {}));
    ASSERT_TRUE(state->needsOnboarding());
    runTask(state->logout());
    // This preference would carry the onboarding over to a later session, so the sign-out has to
    // remove it. Signing in again to the same account then goes straight in, although the steps
    // were never completed.
    EXPECT_FALSE(prefs->contains(QStringLiteral("onboarding_user")));
    runTask(state->login(newEmail, newPassword, QString()));
    EXPECT_TRUE(state->loggedIn());
    EXPECT_FALSE(state->needsOnboarding());
}

TEST_F(SignUpTest, LateStepsFollowTheRecordedOne) {
    // Written by hand, as prepareOnboarding(true) would store false on this desktop. It brings the
    // passkey step into the list, with totp still last.
    prefs->setBool(QStringLiteral("onboarding_passkey"), true);
    EXPECT_EQ(state->onboardingStepsFor(false).last(), OnboardingStep::totp);
    EXPECT_TRUE(state->onboardingStepsFor(false).contains(OnboardingStep::passkey));
    // Without an account, and while the keys' status is unknown, there is no step.
    EXPECT_EQ(state->onboardingStep(), std::nullopt);
    // Asked again without first, the choice made earlier stands.
    runTask(state->prepareOnboarding());
    EXPECT_EQ(prefs->getBool(QStringLiteral("onboarding_passkey")), true);
    // Keeping the stored choice also means that the service is not asked at this path.
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/auth/signup")).empty());
}

}  // namespace
