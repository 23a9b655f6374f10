// The signed-out screens over the loopback service and the real application
// state, driven by their control keys as a user would.
#include "auth_screen_fixture.h"

#include "account_store.h"
#include "e2ee_device_routes.h"
#include "crypto/crockford_base32.h"
#include "crypto/hpke.h"
#include "crypto/recovery_key.h"
#include "l10n/l10n.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/register_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/onboarding/step_page.h"
#include "widgets/kit_state.h"

#include <QCheckBox>

namespace {

const QString password = QStringLiteral("Gl4cier-Harbour-71");

QString en(const char *key) { return l10n::trLang(QStringLiteral("en"), QString::fromLatin1(key)); }

} // namespace

class AuthFlows : public AuthScreens {
protected:
    AccountStore &accounts() { return service.accounts(); }

    // An existing account with a password.
    qint64 existingAccount(const QString &email) {
        const qint64 id = accounts().createAccount(email, QStringLiteral("berta"), QStringLiteral("Berta"), password, 0);
        return id;
    }
    // The invitation record with the inviter's name as "inviter_name", which
    // the screen reads; an unknown code has expired.
    void serveInvitations() {
        service.route("GET", QStringLiteral("/api/invitations/{code}"), [this](const ServiceRequest &request) {
            const auto found = accounts().invites.find(request.params.at(QStringLiteral("code")));
            if (found == accounts().invites.end())
                return ServiceResponse::error(410, QStringLiteral("invite_expired"), QStringLiteral("This invitation has expired"));
            return ServiceResponse::json(200, Json{{"inviter_name", "Carla"}, {"email", found->second.email.toStdString()}});
        }, LoopbackService::Access::open);
    }
    void signIn(const QString &email, const QString &pw) {
        type(QStringLiteral("login-email"), email);
        type(QStringLiteral("login-password"), pw);
        click(QStringLiteral("login-submit"));
    }
    QString shownStep() {
        auto *page = find<StepPage>(QString());
        return page ? page->objectName() : QString();
    }
};

// A new user accepts the terms, proves the address with the mailed code, fills
// in the profile and lands signed in at home; signed out, the same user signs
// in again with the password and a two-factor code.
TEST_F(AuthFlows, SignUpThenSignInWithTwoFactors) {
    accounts().termsVersion = 3;
    start();
    ASSERT_EQ(path(), u"/login");
    click(QStringLiteral("login-create-account"));
    ASSERT_EQ(path(), u"/signup");
    ASSERT_TRUE(waitUntil([&] { return shownStep() == u"terms"; }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("step-text"))->text(),
              l10n::trLang(QStringLiteral("en"), QStringLiteral("onb_step"), {{QStringLiteral("n"), QStringLiteral("1")}, {QStringLiteral("total"), QStringLiteral("6")}}));
    click(QStringLiteral("terms-continue"));
    ASSERT_EQ(shownStep(), u"email");
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("signup-code"))->isEnabled());

    const QString email = QStringLiteral("dora@velmora.test");
    type(QStringLiteral("signup-email"), email);
    click(QStringLiteral("signup-send-code"));
    ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(QStringLiteral("signup-code")) &&
                                       find<QLineEdit>(QStringLiteral("signup-code"))->isEnabled(); }));
    EXPECT_NE(find(QStringLiteral("signup-code-sent")), nullptr);
    const QString code = accounts().lastCode(email, QStringLiteral("signup")).value_or(QString());
    ASSERT_EQ(code.size(), 6);
    // A wrong code first: the service's refusal shows.
    type(QStringLiteral("signup-code"), code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000"));
    ASSERT_TRUE(waitUntil([&] { return !formError().isEmpty(); }));
    EXPECT_EQ(shownStep(), u"email");
    // The sixth digit checks at once.
    type(QStringLiteral("signup-code"), code);
    ASSERT_TRUE(waitUntil([&] { return shownStep() == u"profile"; }));

    type(QStringLiteral("display-name"), QStringLiteral("Dora Ämmerli"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("username"))->text(), u"dora.ammerli");
    type(QStringLiteral("password"), password);
    QCoreApplication::processEvents();
    // The strength bar appeared under the field, which keeps its height.
    const auto *passwordField = find<QLineEdit>(QStringLiteral("password"));
    EXPECT_GE(passwordField->height(), passwordField->sizeHint().height());
    type(QStringLiteral("password-confirm"), QStringLiteral("other-Harbour-71"));
    click(QStringLiteral("signup-create"));
    EXPECT_EQ(formError(), en("password_mismatch"));
    type(QStringLiteral("password-confirm"), password);
    click(QStringLiteral("signup-create"));
    ASSERT_TRUE(waitUntil([&] { return state().loggedIn(); }));
    // A new account stays at the set-up gate until its keys and its secret code exist.
    QString recoveryKey;
    passSetUpGate(QStringLiteral("2580"), &recoveryKey);
    const Json body = service.requestsTo(QStringLiteral("/api/auth/signup/finish")).back().json();
    EXPECT_EQ(body["username"], "dora.ammerli");
    EXPECT_EQ(body["terms_version"], 3);
    EXPECT_FALSE(body.contains("handsfree_phone"));

    const qint64 id = state().me()->id;
    runTask(state().logout());
    ASSERT_TRUE(waitUntil([&] { return path() == u"/login"; }));
    const QByteArray secret(20, 'k');
    accounts().totpSecrets[id] = secret;
    signIn(email, password);
    ASSERT_NE(waitFor(QStringLiteral("login-code")), nullptr);
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("login-email"))->isEnabled());
    EXPECT_EQ(find(QStringLiteral("login-passkey")), nullptr);
    // Five digits wait for the user; the sixth signs in.
    const QString totp = AccountStore::totpCode(secret, QDateTime::currentDateTimeUtc());
    type(QStringLiteral("login-code"), totp.left(5));
    QTest::qWait(50);
    EXPECT_FALSE(state().loggedIn());
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("login-code")), totp.right(1));
    // Signed out, this device gave up its keys: it waits for another device
    // or the recovery key, whose groups may be typed in lower case.
    ASSERT_TRUE(waitUntil([&] { return state().loggedIn() && path() == u"/setup-encryption"; }))
        << "signed in: " << state().loggedIn() << ", at " << path().toStdString();
    // Once registered, the device shows its pairing code.
    ASSERT_NE(waitFor(QStringLiteral("pair-code-text")), nullptr);
    click(QStringLiteral("e2ee-use-recovery"));
    type(QStringLiteral("recovery-key-field"), recoveryKey.toLower());
    click(QStringLiteral("ask-ok"));
    ASSERT_TRUE(waitUntil([&] { return path() == u"/"; }))
        << path().toStdString() << " snack: " << snack().toStdString() << " e2ee: " << state().needsE2EESetup()
        << " code: " << state().needsSecretCode() << " onboarding: " << state().needsOnboarding();
}

// Each refusal shows its own message in the error line; missing input is
// caught before anything is sent.
TEST_F(AuthFlows, SignInFailuresShowTheirMessages) {
    const QString email = QStringLiteral("berta@velmora.test");
    const qint64 id = existingAccount(email);
    start();

    click(QStringLiteral("login-submit"));
    EXPECT_EQ(formError(), en("login_missing"));
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/auth/login")).empty());

    signIn(email, QStringLiteral("wrong-password"));
    ASSERT_TRUE(waitUntil([&] { return formError() == en("err_invalid_credentials"); }));

    service.dropNext("POST", QStringLiteral("/api/auth/login"), -1);
    click(QStringLiteral("login-submit"));
    ASSERT_TRUE(waitUntil([&] { return formError() == en("err_network"); })) << formError().toStdString();
    service.clearFaults();

    // Wrong guesses beyond the limit lock the address for a while.
    for (int attempt = 1; attempt < AccountStore::attemptLimit; ++attempt) {
        click(QStringLiteral("login-submit"));
        ASSERT_TRUE(waitUntil([&] { return find<QAbstractButton>(QStringLiteral("login-submit"))->isEnabled(); }));
    }
    type(QStringLiteral("login-password"), password);
    click(QStringLiteral("login-submit"));
    ASSERT_TRUE(waitUntil([&] { return formError() == en("err_too_many_requests"); })) << formError().toStdString();
    accounts().clearFailures(QStringLiteral("login:") + email);

    // A wrong two-factor code, then the recovery-key mode with nothing typed.
    accounts().totpSecrets[id] = QByteArray(20, 'k');
    click(QStringLiteral("login-submit"));
    ASSERT_NE(waitFor(QStringLiteral("login-code")), nullptr);
    const QString good = AccountStore::totpCode(QByteArray(20, 'k'), QDateTime::currentDateTimeUtc());
    type(QStringLiteral("login-code"), good == u"123456" ? QStringLiteral("654321") : QStringLiteral("123456"));
    ASSERT_TRUE(waitUntil([&] { return formError() == en("err_invalid_totp"); })) << formError().toStdString();
    click(QStringLiteral("login-use-recovery"));
    EXPECT_EQ(formError(), QString());
    click(QStringLiteral("login-submit"));
    EXPECT_EQ(formError(), en("login_recovery_missing"));
    type(QStringLiteral("login-recovery-key"), QStringLiteral("abc"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("login-recovery-key"))->text(), u"ABC");
    click(QStringLiteral("login-submit"));
    ASSERT_TRUE(waitUntil([&] { return formError() == en("err_invalid_recovery_key"); }));
    EXPECT_FALSE(state().loggedIn());
}

// An e-mailed sign-in code: the resend asks for a new one and says so.
TEST_F(AuthFlows, EmailedCodeCanBeResent) {
    const QString email = QStringLiteral("berta@velmora.test");
    const qint64 id = existingAccount(email);
    service.user(id)["login_email_code"] = true;
    start();
    signIn(email, password);
    ASSERT_NE(waitFor(QStringLiteral("login-resend")), nullptr);
    const QString first = accounts().lastCode(email, QStringLiteral("login")).value_or(QString());
    type(QStringLiteral("login-code"), QStringLiteral("12"));
    click(QStringLiteral("login-resend"));
    ASSERT_TRUE(waitUntil([&] { return snack() == en("login_email_sent"); }));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("login-code"))->text(), u"");
    const QString second = accounts().lastCode(email, QStringLiteral("login")).value_or(QString());
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/auth/login")).back().json()["email_code"], "");
    type(QStringLiteral("login-code"), second);
    ASSERT_TRUE(waitUntil([&] { return state().loggedIn(); }));
    Q_UNUSED(first);
}

// A valid invitation leads to the profile step, named by the inviter, and
// creates the account; an expired one ends on its error with the way back.
TEST_F(AuthFlows, InvitationSignUp) {
    serveInvitations();
    accounts().invites[QStringLiteral("inv-7")] = AccountStore::Invite{1, QStringLiteral("emil@velmora.test")};
    start();
    root->router().go(QStringLiteral("/invite/expired-1"));
    auto *error = waitFor<QLabel>(QStringLiteral("register-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), u"This invitation has expired");
    click(QStringLiteral("register-back-to-login"));
    EXPECT_EQ(path(), u"/login");

    root->router().go(QStringLiteral("/invite/inv-7"));
    ASSERT_TRUE(waitUntil([&] { return shownStep() == u"profile"; }));
    EXPECT_NE(find(QStringLiteral("email-confirmed")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("step-text"))->text(),
              l10n::trLang(QStringLiteral("en"), QStringLiteral("onb_step"), {{QStringLiteral("n"), QStringLiteral("1")}, {QStringLiteral("total"), QStringLiteral("4")}}));
    type(QStringLiteral("display-name"), QStringLiteral("Emil"));
    type(QStringLiteral("username"), QStringLiteral("e m"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("username"))->text(), u"em");
    type(QStringLiteral("password"), password);
    type(QStringLiteral("password-confirm"), password);
    click(QStringLiteral("register-create"));
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/auth/register")).empty());
    type(QStringLiteral("username"), QStringLiteral("emil_7"));
    // The display name no longer replaces a typed username.
    type(QStringLiteral("display-name"), QStringLiteral("Emil Weber"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("username"))->text(), u"emil_7");
    click(QStringLiteral("register-create"));
    ASSERT_TRUE(waitUntil([&] { return state().loggedIn(); }));
    passSetUpGate(QStringLiteral("1479"));
    const Json body = service.requestsTo(QStringLiteral("/api/auth/register")).back().json();
    EXPECT_EQ(body["invite_code"], "inv-7");
    EXPECT_EQ(body["username"], "emil_7");
}

// A forgotten password: the link goes out, the mailed token opens the reset
// screen, the new password works and the passkeys go only when asked.
TEST_F(AuthFlows, PasswordForgottenAndReset) {
    const QString email = QStringLiteral("berta@velmora.test");
    existingAccount(email);
    start();
    click(QStringLiteral("login-forgot"));
    ASSERT_EQ(path(), u"/forgot");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("forgot-email"))->text(), u"");
    type(QStringLiteral("forgot-email"), QStringLiteral("   "));
    click(QStringLiteral("forgot-send"));
    EXPECT_EQ(formError(), en("forgot_missing"));
    type(QStringLiteral("forgot-email"), email);
    click(QStringLiteral("forgot-send"));
    ASSERT_NE(waitFor(QStringLiteral("forgot-sent")), nullptr);
    const QString token = accounts().lastCode(email, QStringLiteral("password_reset")).value_or(QString());
    ASSERT_FALSE(token.isEmpty());

    root->router().go(QStringLiteral("/reset-password/") + token);
    const QString fresh = QStringLiteral("Quiet-Meadow-Lantern-9");
    type(QStringLiteral("reset-password"), QStringLiteral("aaaaaaaaaaaa"));
    type(QStringLiteral("reset-confirm"), QStringLiteral("aaaaaaaaaaaa"));
    click(QStringLiteral("reset-save"));
    EXPECT_EQ(formError(), en("err_too_simple_password"));
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/auth/password/reset")).empty());
    type(QStringLiteral("reset-password"), fresh);
    type(QStringLiteral("reset-confirm"), fresh);
    click(QStringLiteral("reset-save"));
    ASSERT_NE(waitFor(QStringLiteral("reset-done")), nullptr);
    EXPECT_FALSE(service.requestsTo(QStringLiteral("/api/auth/password/reset")).back().json().contains("remove_passkeys"));

    click(QStringLiteral("back-to-login"));
    signIn(email, fresh);
    ASSERT_TRUE(waitUntil([&] { return state().loggedIn(); }));
}

// The window's back request steps back inside the sign-up; the forgotten
// password link hands over the address that received the code.
TEST_F(AuthFlows, SignUpStepsBackAndHandsOverTheAddress) {
    accounts().termsVersion = 1;
    start();
    root->router().go(QStringLiteral("/signup"));
    ASSERT_TRUE(waitUntil([&] { return shownStep() == u"terms"; }));
    click(QStringLiteral("terms-continue"));
    ASSERT_EQ(shownStep(), u"email");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shownStep() == u"terms"; }));
    click(QStringLiteral("terms-continue"));

    const QString email = QStringLiteral("dora@velmora.test");
    type(QStringLiteral("signup-email"), email);
    click(QStringLiteral("signup-send-code"));
    ASSERT_NE(waitFor(QStringLiteral("signup-forgot")), nullptr);
    // One character changed forgets the code.
    type(QStringLiteral("signup-email"), QStringLiteral("dora@velmora.tes"));
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("signup-code"))->isEnabled());
    EXPECT_NE(find(QStringLiteral("signup-send-code")), nullptr);
    type(QStringLiteral("signup-email"), email);
    click(QStringLiteral("signup-send-code"));
    click(QStringLiteral("signup-forgot"));
    ASSERT_EQ(path(), u"/forgot");
    EXPECT_EQ(waitFor<QLineEdit>(QStringLiteral("forgot-email"))->text(), email);

    root->router().go(QStringLiteral("/signup"));
    ASSERT_TRUE(waitUntil([&] { return shownStep() == u"terms"; }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return path() == u"/login"; }));
}

// The recovery key signs in without the two-factor code and says the second
// factor was removed.
TEST_F(AuthFlows, RecoveryKeyReplacesTheTwoFactorCode) {
    const QString email = QStringLiteral("berta@velmora.test");
    const qint64 id = existingAccount(email);
    accounts().totpSecrets[id] = QByteArray(20, 'k');
    const QByteArray secret = newRecoverySecret();
    E2EEAccountStore::Recovery recovery;
    recovery.publicKey = deriveKeyPair(secret).publicKey();
    service.e2eeAccounts().account(id).recovery = recovery;
    start();
    signIn(email, password);
    ASSERT_NE(waitFor(QStringLiteral("login-use-recovery")), nullptr);
    click(QStringLiteral("login-use-recovery"));
    type(QStringLiteral("login-recovery-key"), formatBase32(secret).toLower());
    click(QStringLiteral("login-submit"));
    // The notice shows although the signed-in user has left the screen, in
    // the account's language, which the interface follows once signed in.
    ASSERT_TRUE(waitUntil([&] {
        return snack() == l10n::trLang(state().locale(), QStringLiteral("totp_recovered_notice"));
    })) << snack().toStdString();
    EXPECT_TRUE(state().loggedIn());
    EXPECT_NE(path(), u"/login");
    EXPECT_FALSE(accounts().totpSecrets.contains(id));
}
