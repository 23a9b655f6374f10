// The account's two-factor, passkey and e-mail pages over the real
// application state and the loopback service, driven by their control keys.
#include "account_pages_fixture.h"

#include "crypto/e2ee_service.h"
#include "screens/account/change_email_page.h"
#include "screens/account/passkeys_page.h"
#include "screens/account/two_factor_screen.h"
#include "widgets/buttons.h"
#include "widgets/formatters.h"

#include <QAbstractButton>

// Two-factor sign-in turned on with the set-up dialog's secret and off with a
// code, then, turned on again, off with the recovery key.
TEST_F(AccountPages, TwoFactorOnAndOff) {
    // The recovery key is kept for the last part, where it takes the place of a code.
    const QString recoveryKey = signedIn();
    showWidget(new TwoFactorScreen(state(), *access, {}, {}), {420, 860});
    EXPECT_TRUE(shows(text("totp_state_off")));
    // signedIn has made the encryption keys, so the page must not ask for them first.
    EXPECT_EQ(find(QStringLiteral("totp-need-e2ee")), nullptr);

    // Enabling asks no identity check; the code goes trimmed.
    const auto enable = [&] {
        click(QStringLiteral("totp-enable"));
        auto *secret = waitFor<QLabel>(QStringLiteral("totp-setup-secret"));
        ASSERT_NE(secret, nullptr);
        EXPECT_FALSE(secret->text().isEmpty());
        EXPECT_EQ(find(QStringLiteral("secretField")), nullptr);
        // Computes the code from the secret the service holds for this account, as an
        // authenticator would from the secret shown.
        const QString code = AccountStore::totpCode(service.accounts().pendingTotpSecrets.at(me()),
                                                    QDateTime::currentDateTimeUtc());
        // The spaces around the code must not reach the service: the request body below is
        // compared with the bare digits.
        type(QStringLiteral("totp-setup-code"), QStringLiteral(" ") + code + QStringLiteral(" "));
        click(QStringLiteral("totp-setup-enable"));
        ASSERT_TRUE(waitUntil([&] { return state().me()->totpEnabled; }));
        EXPECT_EQ(lastBody(QStringLiteral("/api/me/totp/enable"))["code"], code.toStdString());
    };
    enable();
    ASSERT_NE(waitFor(QStringLiteral("totp-disable")), nullptr);
    EXPECT_TRUE(waitUntil([&] { return snack() == text("totp_enabled_msg"); }));
    EXPECT_TRUE(shows(text("totp_state_on")));
    EXPECT_TRUE(shows(TwoFactorScreen::when(QLocale(QStringLiteral("en")), *state().me()->totpEnabledAt)));
    // The code that turned two-factor on does not count as a sign-in, so no last use may be shown.
    EXPECT_FALSE(shows(text("totp_last_used"))) << "never used to sign in";

    // Off with a code: the identity check first; a wrong code leaves it on.
    click(QStringLiteral("totp-disable"));
    passIdentityCheck();
    ASSERT_NE(waitFor(QStringLiteral("totp-disable-code")), nullptr);
    type(QStringLiteral("totp-disable-password"), password);
    // The wrong code must differ from the valid one: it is 000000, unless that happens to be the
    // current code, then 111111.
    const QString wrong = currentTotp() == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    type(QStringLiteral("totp-disable-code"), wrong);
    click(QStringLiteral("totp-disable-confirm"));
    // The refusal is awaited before the state is checked; checked sooner, two-factor would still
    // be on merely because no answer had come.
    ASSERT_TRUE(waitUntil([&] { return snack() == text("err_invalid_totp"); })) << snack().toStdString();
    EXPECT_TRUE(state().me()->totpEnabled);
    // The second try starts again from the page, so the identity check and the password are gone
    // through once more.
    click(QStringLiteral("totp-disable"));
    passIdentityCheck();
    type(QStringLiteral("totp-disable-password"), password);
    type(QStringLiteral("totp-disable-code"), currentTotp());
    click(QStringLiteral("totp-disable-confirm"));
    ASSERT_TRUE(waitUntil([&] { return !state().me()->totpEnabled; }));
    ASSERT_NE(waitFor(QStringLiteral("totp-enable")), nullptr);

    // Off with the recovery key: switching back and forth keeps both texts,
    // and only the way shown is used.
    enable();
    click(QStringLiteral("totp-disable"));
    passIdentityCheck();
    type(QStringLiteral("totp-disable-password"), password);
    // The unfinished code stays in its field while the recovery key is shown. If the dialog used
    // the hidden field as well, confirming would go wrong.
    type(QStringLiteral("totp-disable-code"), QStringLiteral("123"));
    click(QStringLiteral("totp-disable-switch"));
    type(QStringLiteral("totp-disable-recovery"), recoveryKey);
    click(QStringLiteral("totp-disable-switch"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("totp-disable-code"))->text(), u"123");
    click(QStringLiteral("totp-disable-switch"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("totp-disable-recovery"))->text(), recoveryKey);
    // The tries with a code above have used this path already, so the count is compared with its
    // value before the click instead of with zero.
    const auto disables = service.requestsTo(QStringLiteral("/api/me/totp/disable")).size();
    click(QStringLiteral("totp-disable-confirm"));
    ASSERT_TRUE(waitUntil([&] { return !state().me()->totpEnabled; }));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/me/totp/disable")).size(), disables);
    // The recovery key goes by a path of its own, and exactly one request must have reached it.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/me/totp/recovery/finish")).size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return snack() == text("totp_disabled_msg"); }));
}

// Without encryption the page leads to its set-up instead of enabling.
// Cancelling the identity check or a dialog changes nothing.
TEST_F(AccountPages, TwoFactorNeedsEncryptionAndCancels) {
    // Signs up without signedIn, which would make the keys whose absence is tested here; the lock
    // access therefore has to be made by hand.
    start();
    signUp();
    access = std::make_unique<AppLockAccess>(state());
    bool opened = false;
    showWidget(new TwoFactorScreen(state(), *access, {}, [&] { opened = true; }), {420, 860});
    // The status is not known at once after signing up, and the way to the set-up is looked for
    // only when it is.
    ASSERT_TRUE(waitUntil([&] { return state().e2ee().status() == E2EEStatus::notActivated; }));
    click(QStringLiteral("totp-need-e2ee"));
    EXPECT_TRUE(opened);
    EXPECT_EQ(find(QStringLiteral("totp-enable")), nullptr);

    // The keys are made while the page is open. It has to notice this by itself and offer the
    // enabling button, since it is not built again.
    withKeys();
    click(QStringLiteral("totp-enable"));
    click(QStringLiteral("totp-setup-cancel"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("totp-setup-code")) == nullptr; }));
    // Opening the dialog may ask for a secret, but only the enabling request would change the
    // account, and none may have been sent.
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/me/totp/enable")).empty());

    // Turns two-factor on through the state, as only the ways out of the disabling are of interest
    // from here on.
    runTask(state().totpSetup());
    runTask(state().totpEnable(AccountStore::totpCode(service.accounts().pendingTotpSecrets.at(me()),
                                                      QDateTime::currentDateTimeUtc())));
    click(QStringLiteral("totp-disable"));
    click(QStringLiteral("cancelButton"));
    // A dialog that must not appear cannot be waited for, so a short pause gives it the time to
    // show up wrongly.
    QTest::qWait(50);
    EXPECT_EQ(find(QStringLiteral("totp-disable-code")), nullptr);
    click(QStringLiteral("totp-disable"));
    passIdentityCheck();
    // This time the identity check is passed and the dialog after it is cancelled, so both places
    // to back out are covered.
    click(QStringLiteral("totp-disable-cancel"));
    QTest::qWait(50);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/me/totp/disable")).empty());
    EXPECT_TRUE(state().me()->totpEnabled);
}

// Passkeys made on other devices: listed, renamed and removed; this device
// cannot add one and says so.
TEST_F(AccountPages, PasskeysMadeElsewhere) {
    signedIn();
    AccountStore::Passkey &phone = service.accounts().addPasskey(me(), QStringLiteral("Phone"), QStringLiteral("android"), true);
    phone.synced = true;
    phone.lastUsedAt = QDateTime::currentDateTimeUtc().addSecs(-120);
    // The id is copied before the laptop is added, because adding could move the stored passkeys
    // and leave the reference dangling.
    const qint64 phoneId = phone.id;
    const qint64 laptopId = service.accounts().addPasskey(me(), QStringLiteral("Laptop"), QStringLiteral("linux"), false).id;
    auto *page = new PasskeysPage(state(), *access, {});
    showWidget(page, {420, 860});
    // No value means still loading. The tests below reach into the list with page->passkeys()->,
    // which needs it to be there.
    ASSERT_TRUE(waitUntil([&] { return page->passkeys().has_value(); }));
    ASSERT_EQ(page->passkeys()->size(), 2u);
    ASSERT_NE(waitFor(QStringLiteral("passkeys-unsupported")), nullptr);
    // The details are a single label of three lines: that the passkey unlocks, that it is synced,
    // then its creation and last use joined by a dot. The times are counted from the application's
    // own clock, so that they agree with the page. Entry 0 is the phone, which was added first.
    EXPECT_TRUE(shows(text("passkey_unlocks") + QStringLiteral("\n") + text("passkey_synced") + QStringLiteral("\n") +
                      text("passkey_created", {{QStringLiteral("when"), formatRelative(QLocale(QStringLiteral("en")),
                                                                                         page->passkeys()->at(0).createdAt,
                                                                                         state().clock().now())}}) +
                      QStringLiteral(" · ") +
                      text("passkey_used", {{QStringLiteral("when"),
                                             formatRelative(QLocale(QStringLiteral("en")), *page->passkeys()->at(0).lastUsedAt,
                                                            state().clock().now())}})));

    // A blank name sends nothing; a name is cut at 60 characters and sent trimmed.
    const QString laptopMenu = QStringLiteral("passkey-menu-%1").arg(laptopId);
    // What is typed and the name expected in the request; no value means that no request may go
    // out.
    struct Rename {
        QString typed;
        std::optional<QString> sent;
    };
    // Three spaces send nothing, "  Work  " is sent as "Work", and of 70 letters the first 60 are
    // sent.
    const QList<Rename> renames{{QStringLiteral("   "), std::nullopt},
                                {QStringLiteral("  Work  "), QStringLiteral("Work")},
                                {QString(70, QLatin1Char('w')), QString(60, QLatin1Char('w'))}};
    for (const Rename &rename : renames) {
        // All rounds use the same path, so a request too many shows only against the count from
        // before this round.
        const auto before = service.requestsTo(QStringLiteral("/api/me/passkeys/%1").arg(laptopId)).size();
        click(laptopMenu);
        clickRow(QStringLiteral("passkey-rename"));
        ASSERT_NE(waitFor(QStringLiteral("passkey-name")), nullptr);
        // The field itself does the cutting: with this limit it takes no more than 60 of the 70
        // letters.
        EXPECT_EQ(find<QLineEdit>(QStringLiteral("passkey-name"))->maxLength(), 60);
        type(QStringLiteral("passkey-name"), rename.typed);
        click(QStringLiteral("passkey-name-save"));
        // With no answer to wait for, a pause gives an unwanted request time to arrive before the
        // count is compared.
        if (!rename.sent) {
            QTest::qWait(100);
            EXPECT_EQ(service.requestsTo(QStringLiteral("/api/me/passkeys/%1").arg(laptopId)).size(), before);
            continue;
        }
        // Waits for the page to be idle as well as for the new name, since the next round opens
        // the same menu again. Entry 1 is the laptop.
        ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->passkeys()->at(1).name == *rename.sent; }));
        EXPECT_EQ(lastBody(QStringLiteral("/api/me/passkeys/%1").arg(laptopId))["name"], rename.sent->toStdString());
    }

    // Removal: the identity check, then the question; closing it removes nothing.
    const QString phoneMenu = QStringLiteral("passkey-menu-%1").arg(phoneId);
    click(phoneMenu);
    clickRow(QStringLiteral("passkey-remove"));
    passIdentityCheck();
    click(QStringLiteral("passkey-remove-cancel"));
    QTest::qWait(100);
    // Asks the service's own data instead of the page, so a removal that the page had not shown
    // yet would be caught.
    EXPECT_EQ(service.accounts().passkeys[me()].size(), 2u);
    // Backing out ended the whole attempt: the second one goes through the menu and the identity
    // check again.
    click(phoneMenu);
    clickRow(QStringLiteral("passkey-remove"));
    passIdentityCheck();
    click(QStringLiteral("passkey-remove-confirm"));
    ASSERT_TRUE(waitUntil([&] { return page->passkeys()->size() == 1u; }));
    EXPECT_TRUE(waitUntil([&] { return snack() == text("passkey_removed"); }));
    EXPECT_EQ(find(phoneMenu), nullptr);
}

// A list that cannot be loaded reads as empty.
TEST_F(AccountPages, PasskeyListThatFailsToLoadIsEmpty) {
    signedIn();
    // The refusal is in place before the page exists, because the page loads its list without
    // being asked to.
    LoopbackService::Fault refusal;
    refusal.method = "GET";
    refusal.path = QStringLiteral("/api/me/passkeys");
    refusal.response = ServiceResponse::error(503, QStringLiteral("unavailable"), QStringLiteral("Try later"));
    service.injectFault(refusal);
    auto *page = new PasskeysPage(state(), *access, {});
    showWidget(page, {420, 860});
    ASSERT_NE(waitFor(QStringLiteral("passkeys-none")), nullptr);
    // The list must be present and empty, not left without a value, which would read as still
    // loading.
    EXPECT_TRUE(page->passkeys()->isEmpty());
}

// The rule is checked without a window or an account. With two-factor off an empty code does not
// matter; with it on, 12345 is too short and " 123456 " passes because the spaces are dropped. A
// missing password or a malformed address is refused either way.
TEST(ChangeEmailRules, ReadyToSend) {
    const QString six = QStringLiteral("123456");
    const struct {
        const char *email;
        const char *password;
        bool totpOn;
        QString totp;
        bool ready;
    } cases[] = {
        {"new@velmora.test", "pw", false, {}, true},
        {"new@velmora.test", "", false, {}, false},
        {"not an address", "pw", false, {}, false},
        {"new@velmora.test", "pw", true, QStringLiteral("12345"), false},
        {"new@velmora.test", "pw", true, QStringLiteral(" 123456 "), true},
        {"new@velmora.test", "pw", true, six, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChangeEmailPage::ready(QString::fromLatin1(c.email), QString::fromLatin1(c.password), c.totpOn, c.totp),
                  c.ready)
            << c.email << " / " << c.password << " / " << c.totp.toStdString();
}

// The new address proved with the mailed code; with two-factor on, its code
// is asked too; editing the address after sending asks for a new code.
TEST_F(AccountPages, ChangeOfEmail) {
    signedIn();
    // Two-factor is turned on before the page is opened; the set-up must run first, as it makes
    // the secret from which the code is computed.
    runTask(state().totpSetup());
    runTask(state().totpEnable(AccountStore::totpCode(service.accounts().pendingTotpSecrets.at(me()),
                                                      QDateTime::currentDateTimeUtc())));
    bool closed = false;
    auto *page = new ChangeEmailPage(state(), [&] { closed = true; });
    showWidget(page, {420, 860});
    const QString address = QStringLiteral("dora.new@velmora.test");
    type(QStringLiteral("email-change-password"), password);
    type(QStringLiteral("email-change-new"), QStringLiteral("dora.first@velmora.test"));
    // The password and the address are filled in already, so the two-factor code alone can be what
    // keeps the button closed.
    EXPECT_FALSE(enabled(QStringLiteral("email-change-send"))) << "the two-factor code is missing";
    type(QStringLiteral("email-change-totp"), currentTotp());
    ASSERT_TRUE(enabled(QStringLiteral("email-change-send")));
    click(QStringLiteral("email-change-send"));
    // The button for sending again appears once the code is on its way, which makes it the sign
    // that the request went through.
    ASSERT_NE(waitFor(QStringLiteral("email-change-resend")), nullptr);
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("email-change-code"))->isEnabled());

    // Another address: the code field closes until a new code is asked for.
    type(QStringLiteral("email-change-new"), address);
    ASSERT_NE(waitFor(QStringLiteral("email-change-send")), nullptr);
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("email-change-code"))->isEnabled());
    // The two-factor code is typed anew, since it changes with time and the first may no longer
    // hold.
    type(QStringLiteral("email-change-totp"), currentTotp());
    click(QStringLiteral("email-change-send"));
    ASSERT_NE(waitFor(QStringLiteral("email-change-resend")), nullptr);
    // Both the text shown and the last request must name the second address; the first one typed
    // is left behind.
    EXPECT_EQ(shownText(QStringLiteral("email-change-sent")), text("signup_code_sent", {{QStringLiteral("email"), address}}));
    EXPECT_EQ(lastBody(QStringLiteral("/api/me/email/start"))["new_email"], address.toStdString());

    // A wrong code shows the refusal; the sixth digit of the right one checks it at once.
    const QString code = service.accounts().lastCode(address, QStringLiteral("email_change")).value_or(QString());
    ASSERT_EQ(code.size(), 6);
    const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    // No button is pressed for either code: six digits are enough to send it. The right code
    // replaces the wrong one only after the refusal is shown, so the two answers cannot be mixed
    // up.
    type(QStringLiteral("email-change-code"), wrong);
    ASSERT_TRUE(waitUntil([&] { return shownText(QStringLiteral("settings-error")) == text("err_invalid_code"); }));
    type(QStringLiteral("email-change-code"), code);
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    // These are checked without waiting, so the page must close only after the account has the new
    // address and the message is up.
    EXPECT_EQ(state().me()->email, address);
    EXPECT_EQ(snack(), text("email_change_done", {{QStringLiteral("email"), address}}));
}
