#include "settings_pages_fixture.h"

#include "screens/settings/security/app_lock_page.h"
#include "screens/settings/security/password_page.h"
#include "screens/settings/security/security_settings_page.h"
#include "state/device_settings.h"

namespace {

using SecurityPages = SettingsPagesTest;

// Fills the code dialog that opened and submits it with the keyboard.
void answerCode(QDialog *dialog, const char *field, const QString &code) {
    auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    QTest::keyClicks(edit, code);
}

} // namespace

// The device checks the two new passwords before anything is sent: a
// mismatch, a weak password of 10 or more code points and a shorter weak one
// each give their own message. The service judges the current password: a
// wrong one leaves the page open with its fields; the right one closes it.
TEST_F(SecurityPages, PasswordChangeChecksLocallyThenAsksTheService) {
    auto *page = open(new PasswordPage(*state));
    struct Case {
        const char *current;
        QString next;
        QString confirmation;
        const char *message;
    };
    const QString strong = QStringLiteral("Violet-Harbor-93!");
    const Case cases[] = {
        {kPassword, strong, strong + QLatin1Char('x'), "password_mismatch"},
        {kPassword, QStringLiteral("aaaaaaaaaa"), QStringLiteral("aaaaaaaaaa"), "err_too_simple_password"},
        {kPassword, QStringLiteral("aaaaaaaaa"), QStringLiteral("aaaaaaaaa"), "password_rules"},
        {"wrong password", strong, strong, "err_invalid_password"},
    };
    for (const Case &c : cases) {
        freshSnacks();
        type("password-current", QString::fromLatin1(c.current));
        type("password-new", c.next);
        type("password-confirm", c.confirmation);
        click("change-password");
        EXPECT_TRUE(snackShows(tr(c.message))) << c.message << ": " << snack().toStdString();
        EXPECT_EQ(stack->currentWidget(), page) << c.message;
        EXPECT_FALSE(page->busy());
    }
    EXPECT_EQ(requests("POST", QStringLiteral("/api/me/password")), 1u);
    EXPECT_EQ(find<QLineEdit>("password-current")->text(), u"wrong password");

    // Return in the confirmation field saves as the button does.
    freshSnacks();
    type("password-current", QString::fromLatin1(kPassword));
    QTest::keyClick(find<QLineEdit>("password-confirm"), Qt::Key_Return);
    EXPECT_TRUE(snackShows(tr("password_changed"))) << snack().toStdString();
    EXPECT_TRUE(waitUntil([&] { return stack->count() == 1; }));
    EXPECT_TRUE(service.accounts().passwordMatches(userId, strong));
}

// Turning the app lock on without a secret code asks for one first:
// cancelling leaves the lock off and asks nothing more. With the code made
// and then entered the lock goes on; the delay row opens only then, and its
// pick decides how long the application may stay away before it locks.
// Turning the lock off needs the code too.
TEST_F(SecurityPages, AppLockNeedsACodeAndItsDelayCountsOnTheClock) {
    open(new AppLockPage(*state));
    ASSERT_FALSE(state->hasLockCode());
    EXPECT_FALSE(find("app-lock-delay")->isEnabled());

    click("app-lock-switch");
    QDialog *dialog = lockDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->findChild<QLineEdit *>(QStringLiteral("confirmField")), nullptr);
    dialog->reject();
    flushEvents();
    EXPECT_EQ(lockDialog(), nullptr);
    EXPECT_FALSE(state->appLock());

    click("app-lock-switch");
    dialog = lockDialog();
    ASSERT_NE(dialog, nullptr);
    answerCode(dialog, "codeField", QStringLiteral("2468"));
    answerCode(dialog, "confirmField", QStringLiteral("2468"));
    QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("confirmField")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return state->hasLockCode(); }));
    // Then the identity check with the new code.
    ASSERT_TRUE(waitUntil([&] {
        QDialog *check = lockDialog();
        return check && check != dialog && check->findChild<QLineEdit *>(QStringLiteral("secretField"));
    }));
    QDialog *check = lockDialog();
    answerCode(check, "secretField", QStringLiteral("2468"));
    QTest::keyClick(check->findChild<QLineEdit *>(QStringLiteral("secretField")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return state->appLock(); }));
    flushEvents();
    ASSERT_TRUE(find("app-lock-delay")->isEnabled());

    click("app-lock-delay");
    click("app-lock-delay-300");
    EXPECT_EQ(state->appLockDelay(), 300);
    EXPECT_EQ(description("app-lock-delay"), tr("app_lock_after_300"));

    const struct {
        int away;
        bool locked;
    } absences[] = {{299, false}, {300, true}};
    for (const auto &absence : absences) {
        state->onPause();
        clock.advance(std::chrono::seconds(absence.away));
        state->onResume();
        EXPECT_EQ(state->appLocked(), absence.locked) << absence.away;
    }

    // Off needs the code: a refused check leaves the lock on.
    click("app-lock-switch");
    check = lockDialog();
    ASSERT_NE(check, nullptr);
    check->reject();
    flushEvents();
    EXPECT_TRUE(state->appLock());
}

// The "login_alert" switch shows only while the service sends a boolean for
// it, and saves through the service; the key-change switch writes the device
// flag at once.
TEST_F(SecurityPages, AlertSwitchesFollowTheServiceAndTheDevice) {
    open(new SecuritySettingsPage(*state));
    EXPECT_EQ(find("security-login_alert"), nullptr);
    runTask(state->setPrivacy(Json{{"login_alert", false}}));
    flushEvents();
    ASSERT_NE(find("security-login_alert"), nullptr);
    click("security-login_alert-row");
    ASSERT_TRUE(waitUntil([&] { return state->privacy()->loginAlert() == true; }));
    flushEvents();
    EXPECT_TRUE(find<QAbstractButton>("security-login_alert")->isChecked());

    const bool before = state->device().keyChangeNotes();
    click("security-key_changes");
    EXPECT_EQ(state->device().keyChangeNotes(), !before);
    EXPECT_EQ(find<QAbstractButton>("security-key_changes")->isChecked(), !before);
}

// The sign-in rows open their pages on the settings stack; the password
// page only after the secret code, so a refused check opens nothing.
TEST_F(SecurityPages, SignInRowsOpenTheirPages) {
    open(new SecuritySettingsPage(*state));
    click("settings-two_factor");
    EXPECT_TRUE(waitUntil([&] { return stack->count() == 3; }));
    stack->pop();
    flushEvents();

    click("settings-password");
    QDialog *check = lockDialog();
    ASSERT_NE(check, nullptr);
    check->reject();
    flushEvents();
    EXPECT_EQ(stack->count(), 2);
}
