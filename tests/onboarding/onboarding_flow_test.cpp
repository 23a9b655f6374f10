// The onboarding page over the real application state and the loopback
// service, driven by its control keys as a new user would.
#include "onboarding_fixture.h"

#include "account_store.h"
#include "crypto/e2ee_service.h"
#include "toolkit/back_dispatcher.h"
#include "widgets/buttons.h"
#include "widgets/qr_code.h"
#include "widgets/switch_row.h"

#include <QClipboard>
#include <QProcess>
#include <QTextEdit>

class OnboardingFlows : public OnboardingScreens {
protected:
    // The recovery key once the page shows it.
    QString shownRecoveryKey() {
        auto *key = waitFor<QTextEdit>(QStringLiteral("onb-recovery-key"));
        return key ? key->toPlainText() : QString();
    }
    void confirmRecoveryKey() {
        const QString key = shownRecoveryKey();
        ASSERT_FALSE(key.isEmpty());
        type(QStringLiteral("onb-recovery-last"), key.section(QLatin1Char('-'), -1));
        click(QStringLiteral("onb-recovery-done"));
    }
    // What a scanner reads from the QR code as the page draws it.
    QString scanned(QWidget *code) {
        const QString file = folder.filePath(QStringLiteral("qr.png"));
        if (!code->grab().save(file))
            return {};
        QProcess scanner;
        scanner.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
        scanner.waitForFinished(10000);
        return QString::fromUtf8(scanner.readAllStandardOutput()).trimmed();
    }
    // A code the authenticator application would show now.
    QString currentTotp() {
        return AccountStore::totpCode(service.accounts().pendingTotpSecrets.at(me()), QDateTime::currentDateTimeUtc());
    }
};

// A new account with the terms step: keys (4 of 6), secret code (5 of 6) and
// two-factor sign-in (6 of 6), after which the onboarding ends.
TEST_F(OnboardingFlows, NewAccountWalksKeysCodeAndTwoFactorInOrder) {
    start();
    signUp(3);
    showPage();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-keys")));
    EXPECT_EQ(stepText(), stepOf(4, 6));

    // The keys are made on their own and the recovery key shows.
    const QString key = shownRecoveryKey();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(state().e2ee().status(), E2EEStatus::ready);
    EXPECT_TRUE(state().needsE2EESetup()) << "the key is not confirmed yet";
    auto *copy = find<KitButton>(QStringLiteral("onb-recovery-copy"));
    EXPECT_EQ(copy->leadingIcon(), u"content_copy");
    click(QStringLiteral("onb-recovery-copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key);
    copy = find<KitButton>(QStringLiteral("onb-recovery-copy"));
    EXPECT_EQ(copy->leadingIcon(), u"check");
    EXPECT_EQ(copy->text(), text("e2ee_recovery_copy"));

    // Only the key's last group, in any case and with spaces around it, confirms.
    const QStringList groups = key.split(QLatin1Char('-'));
    const QString last = groups.last();
    QString lookAlike = last;
    lookAlike.replace(QLatin1Char('0'), QLatin1Char('O')).replace(QLatin1Char('1'), QLatin1Char('I'));
    struct Typed {
        QString text;
        bool confirms;
    };
    QList<Typed> cases{{QString(), false},
                       {QStringLiteral("  ") + last.toLower() + QStringLiteral(" "), true},
                       {groups.first(), groups.first() == last},
                       {last.left(last.size() - 1), false},
                       {last, true}};
    if (lookAlike != last)
        cases.append({lookAlike, false});
    for (const Typed &typed : cases) {
        type(QStringLiteral("onb-recovery-last"), typed.text);
        EXPECT_EQ(enabled(QStringLiteral("onb-recovery-done")), typed.confirms) << typed.text.toStdString();
    }
    type(QStringLiteral("onb-recovery-last"), last.toLower());
    click(QStringLiteral("onb-recovery-done"));

    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-code")));
    EXPECT_FALSE(state().needsE2EESetup());
    EXPECT_EQ(stepText(), stepOf(5, 6));
    // Digits only, twelve at most.
    type(QStringLiteral("onb-code"), QStringLiteral("12a345678901234"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("onb-code"))->text(), u"123456789012");
    const struct {
        const char *code;
        const char *again;
        const char *error;
    } refused[] = {{"258", "258", "lock_code_invalid"},
                   {"7777", "7777", "lock_code_simple"},
                   {"6543", "6543", "lock_code_simple"},
                   {"121212", "121212", "lock_code_simple"},
                   {"2580", "2581", "lock_code_mismatch"}};
    for (const auto &wrong : refused) {
        type(QStringLiteral("onb-code"), QString::fromLatin1(wrong.code));
        type(QStringLiteral("onb-code-again"), QString::fromLatin1(wrong.again));
        click(QStringLiteral("onb-code-continue"));
        EXPECT_EQ(error(), text(wrong.error)) << wrong.code;
    }
    EXPECT_FALSE(state().hasLockCode());
    EXPECT_FALSE(state().appLock());
    click(QStringLiteral("onb-app-lock"));
    type(QStringLiteral("onb-code-again"), QStringLiteral("2580"));
    click(QStringLiteral("onb-code-continue"));

    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-totp")));
    EXPECT_TRUE(state().hasLockCode());
    // The next step shows once the code is stored; the app lock follows it.
    EXPECT_TRUE(waitUntil([&] { return state().appLock(); }));
    EXPECT_EQ(stepText(), stepOf(6, 6));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("onb-later"))->text(), text("onb_later_done"));
    auto *qr = waitFor<QrCodeView>(QStringLiteral("onb-totp-qr"));
    ASSERT_NE(qr, nullptr);
    EXPECT_FALSE(qr->modules().isNull());

    click(QStringLiteral("onb-totp-copy"));
    EXPECT_EQ(snack(), text("onb_totp_copied"));
    const QString secret = QGuiApplication::clipboard()->text();
    EXPECT_FALSE(secret.isEmpty());
    EXPECT_EQ(shownStep(), u"onb-step-totp");
    // The code carries the set-up address with that secret.
    const QString address = scanned(qr);
    EXPECT_TRUE(address.startsWith(u"otpauth://totp/")) << address.toStdString();
    EXPECT_TRUE(address.contains(QStringLiteral("secret=") + secret)) << address.toStdString();

    // Six digits enable; a seventh and letters cannot be typed.
    type(QStringLiteral("onb-totp"), QStringLiteral("12345"));
    EXPECT_FALSE(enabled(QStringLiteral("onb-totp-enable")));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("onb-totp")), QStringLiteral("x67"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("onb-totp"))->text(), u"123456");
    EXPECT_TRUE(enabled(QStringLiteral("onb-totp-enable")));
    // A wrong code: the service's refusal shows and the code stays.
    const QString right = currentTotp();
    const QString wrong = right == u"123456" ? QStringLiteral("654321") : QStringLiteral("123456");
    type(QStringLiteral("onb-totp"), wrong);
    click(QStringLiteral("onb-totp-enable"));
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), text("err_invalid_totp"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("onb-totp"))->text(), wrong);
    EXPECT_TRUE(state().needsOnboarding());

    type(QStringLiteral("onb-totp"), currentTotp());
    click(QStringLiteral("onb-totp-enable"));
    ASSERT_TRUE(waitUntil([&] { return !state().needsOnboarding(); }));
    EXPECT_TRUE(state().me()->totpEnabled);
    EXPECT_EQ(state().prefs().getInt(QStringLiteral("assistant_tip")), me());
    EXPECT_FALSE(state().onboardingPassword());
    EXPECT_NE(waitFor(QStringLiteral("onb-waiting")), nullptr);
}

// An account that chose its secret code already goes from the confirmed
// recovery key straight to the passkey step; the passkey step (which this
// desktop cannot serve) and the two-factor step are passed over, and passing
// the last one ends the onboarding.
TEST_F(OnboardingFlows, LateStepsArePassedOver) {
    start();
    signUp();
    runTask(state().setLockCode(QStringLiteral("2580")));
    state().prefs().setBool(QStringLiteral("onboarding_passkey"), true);
    showPage();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-keys")));
    EXPECT_EQ(stepText(), stepOf(3, 6));
    confirmRecoveryKey();

    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-passkey")));
    EXPECT_EQ(stepText(), stepOf(5, 6));
    EXPECT_TRUE(enabled(QStringLiteral("onb-passkey-create")));
    click(QStringLiteral("onb-later"));
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-totp")));
    EXPECT_EQ(state().prefs().getString(QStringLiteral("onboarding_done")), u"passkey");
    EXPECT_EQ(stepText(), stepOf(6, 6));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("onb-later"))->text(), text("onb_later_done"));
    click(QStringLiteral("onb-later"));
    ASSERT_TRUE(waitUntil([&] { return !state().needsOnboarding(); }));
    EXPECT_FALSE(state().me()->totpEnabled);
    EXPECT_FALSE(state().prefs().contains(QStringLiteral("onboarding_done")));
    EXPECT_EQ(state().prefs().getInt(QStringLiteral("assistant_tip")), me());
}

// This desktop has no authenticator: creating a passkey ends with the
// platform's refusal on the error line and the button ready again; a sign-up
// password that the service no longer takes closes creation for the page's life.
TEST_F(OnboardingFlows, PasskeyStepWithoutAnAuthenticator) {
    start();
    signUp();
    runTask(state().setLockCode(QStringLiteral("2580")));
    state().prefs().setBool(QStringLiteral("onboarding_passkey"), true);
    showPage();
    confirmRecoveryKey();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-passkey")));
    ASSERT_TRUE(state().onboardingPassword()) << "the passkey step still needs it";

    click(QStringLiteral("onb-passkey-create"));
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !error().isEmpty(); }));
    EXPECT_EQ(error(), text("err_passkey_unavailable"));
    EXPECT_TRUE(enabled(QStringLiteral("onb-passkey-create")));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/me/passkeys/start")).size(), 1u);

    service.accounts().setPassword(me(), QStringLiteral("changed elsewhere"));
    click(QStringLiteral("onb-passkey-create"));
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && error() == text("onb_passkey_closed"); }));
    EXPECT_FALSE(enabled(QStringLiteral("onb-passkey-create")));
    // Still closed once the page is drawn anew.
    runTask(state().setLocale(QStringLiteral("de")));
    ASSERT_TRUE(waitUntil([&] { return stepText() == stepOf(5, 6); }));
    EXPECT_FALSE(enabled(QStringLiteral("onb-passkey-create")));
    EXPECT_TRUE(enabled(QStringLiteral("onb-later")));

    click(QStringLiteral("onb-later"));
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-totp")));
    EXPECT_FALSE(state().onboardingPassword()) << "no step after the passkey needs the password";
}

// The sign-up password lives only as long as a step needs it: without a
// passkey step it goes with the confirmed recovery key; with one, once that
// step is passed (above); and at sign-out in the middle of the steps.
TEST_F(OnboardingFlows, SignUpPasswordGoesWhenNoStepNeedsIt) {
    start();
    signUp();
    ASSERT_TRUE(state().onboardingPassword());
    runTask(state().logout());
    EXPECT_FALSE(state().onboardingPassword()) << "signed out in the middle of the steps";

    const QString other = QStringLiteral("eve@velmora.test");
    runTask(state().signupStart(other));
    const QString code = service.accounts().lastCode(other, QStringLiteral("signup")).value_or(QString());
    runTask(state().signupVerify(other, code));
    runTask(state().signupFinish(other, code, QStringLiteral("eve"), QStringLiteral("Eve"), password, {}));
    showPage();
    ASSERT_NE(waitFor(QStringLiteral("onb-recovery-key")), nullptr);
    ASSERT_TRUE(state().onboardingPassword());
    confirmRecoveryKey();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-code")));
    EXPECT_FALSE(state().onboardingPassword()) << "no passkey step follows the keys";
}

// An account registered by invitation has no e-mail step: without the terms
// its list is profile, keys, code, two-factor.
TEST_F(OnboardingFlows, InvitedAccountCountsItsOwnSteps) {
    const qint64 inviter = service.accounts().createAccount(QStringLiteral("carla@velmora.test"), QStringLiteral("carla"),
                                                            QStringLiteral("Carla"), password, 0);
    service.accounts().invites[QStringLiteral("inv-1")] = AccountStore::Invite{inviter, email};
    start();
    runTask(state().prepareOnboarding(true));
    runTask(state().register_(QStringLiteral("inv-1"), QStringLiteral("dora"), QStringLiteral("Dora"), password, {}));
    ASSERT_TRUE(state().needsOnboarding());
    showPage();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-keys")));
    EXPECT_EQ(stepText(), stepOf(2, 4));
    confirmRecoveryKey();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-code")));
    EXPECT_EQ(stepText(), stepOf(3, 4));
}

// Restarted between making the keys and confirming the recovery key, the
// sign-up password is gone: the user types it to draw a new recovery key.
TEST_F(OnboardingFlows, RestartBeforeConfirmingAsksForThePassword) {
    start();
    signUp();
    runTask(state().setRecoveryKeyUnconfirmed(true));
    runTask(state().activateE2EE());
    ASSERT_TRUE(waitUntil([&] { return state().realtimeConnected() && !state().syncing(); }));
    runTask(state().dispose());
    core.reset();
    start();
    ASSERT_TRUE(waitUntil([&] { return state().loggedIn() && state().e2ee().status() == E2EEStatus::ready; }));
    ASSERT_TRUE(state().needsOnboarding());
    ASSERT_FALSE(state().onboardingPassword());
    // The service checks the account password before it takes a new recovery key.
    service.accounts().setPassword(me(), password);

    showPage();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-keys")));
    ASSERT_NE(waitFor(QStringLiteral("onb-password")), nullptr);
    type(QStringLiteral("onb-password"), QStringLiteral("not-the-password"));
    click(QStringLiteral("onb-continue"));
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), text("err_invalid_password"));
    // The password state stays, ready for another try.
    ASSERT_NE(find(QStringLiteral("onb-password")), nullptr);
    type(QStringLiteral("onb-password"), password);
    click(QStringLiteral("onb-continue"));
    EXPECT_FALSE(shownRecoveryKey().isEmpty());
    EXPECT_EQ(error(), QString());
    confirmRecoveryKey();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-code")));
}

// While the keys are made the bar runs and sign-out waits; a failure shows its
// text with "retry", which makes the keys. The window's back request never
// leaves the page.
TEST_F(OnboardingFlows, KeyCreationFailureOffersRetry) {
    start();
    signUp();
    LoopbackService::Fault slowRefusal;
    slowRefusal.method = "POST";
    slowRefusal.path = QStringLiteral("/api/e2ee/identity");
    slowRefusal.response = ServiceResponse::error(503, QStringLiteral("unavailable"), QStringLiteral("Try later"));
    slowRefusal.delay = std::chrono::milliseconds(400);
    service.injectFault(slowRefusal);
    showPage();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-keys")));
    ASSERT_TRUE(waitUntil([&] { return page->busy(); }));
    EXPECT_FALSE(find<StepProgress>(QStringLiteral("step-progress"))->value().has_value());
    EXPECT_FALSE(enabled(QStringLiteral("onb-logout")));
    EXPECT_TRUE(toolkit::BackDispatcher::of(page).dispatch());
    EXPECT_EQ(shownStep(), u"onb-step-keys");

    ASSERT_NE(waitFor(QStringLiteral("onb-retry")), nullptr);
    EXPECT_FALSE(error().isEmpty());
    EXPECT_NE(find(QStringLiteral("onb-keys-progress")), nullptr);
    EXPECT_TRUE(enabled(QStringLiteral("onb-logout")));
    EXPECT_EQ(find<StepProgress>(QStringLiteral("step-progress"))->value(), qreal(3) / 5);
    click(QStringLiteral("onb-retry"));
    EXPECT_FALSE(shownRecoveryKey().isEmpty());
    EXPECT_TRUE(error().isEmpty());
}

// A refused save keeps what was typed and lets the user try again; a failed
// two-factor set-up leaves only passing the step.
TEST_F(OnboardingFlows, FailedSavesKeepTheStep) {
    start();
    signUp();
    runTask(state().activateE2EE());
    showPage();
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-code")));
    service.failNext("PUT", QStringLiteral("/api/me/chat-lock-code"),
                     ServiceResponse::error(503, QStringLiteral("unavailable"), QStringLiteral("Try later")));
    type(QStringLiteral("onb-code"), QStringLiteral("2580"));
    type(QStringLiteral("onb-code-again"), QStringLiteral("2580"));
    click(QStringLiteral("onb-code-continue"));
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("onb-code"))->text(), u"2580");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("onb-code-again"))->text(), u"2580");
    EXPECT_FALSE(state().hasLockCode());

    service.failNext("POST", QStringLiteral("/api/me/totp/setup"),
                     ServiceResponse::error(503, QStringLiteral("unavailable"), QStringLiteral("Try later")));
    click(QStringLiteral("onb-code-continue"));
    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-totp")));
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty() && !page->busy(); }));
    EXPECT_EQ(find(QStringLiteral("onb-totp-qr")), nullptr);
    EXPECT_EQ(find(QStringLiteral("onb-totp")), nullptr);
    EXPECT_EQ(find(QStringLiteral("onb-totp-progress")), nullptr);
    EXPECT_FALSE(enabled(QStringLiteral("onb-totp-enable")));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/me/totp/setup")).size(), 1u);
    click(QStringLiteral("onb-later"));
    ASSERT_TRUE(waitUntil([&] { return !state().needsOnboarding(); }));
}

// Sign-out, offered on every step, ends the session and with it the onboarding.
TEST_F(OnboardingFlows, SignOutEndsTheOnboarding) {
    start();
    signUp();
    showPage();
    ASSERT_NE(waitFor(QStringLiteral("onb-recovery-key")), nullptr);
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("onb-logout"))->toolTip(), text("logout"));
    click(QStringLiteral("onb-logout"));
    click(QStringLiteral("confirm-ok"));
    ASSERT_TRUE(waitUntil([&] { return !state().loggedIn() && !state().clearing(); }));
    EXPECT_FALSE(state().prefs().contains(QStringLiteral("onboarding_user")));
    EXPECT_NE(waitFor(QStringLiteral("onb-waiting")), nullptr);
}
