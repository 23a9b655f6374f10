// The two-factor, passkey and e-mail pages with their dialogs in the four
// languages, light and dark, at 420 and 1200 logical pixels wide, saved
// under the build folder's "screenshots/account/" for review.
#include "account_pages_fixture.h"
#include "build_paths.h"
#include "layout_check.h"

#include "api/json_read.h"

#include "screens/account/change_email_page.h"
#include "screens/account/passkeys_page.h"
#include "screens/account/settings_parts.h"
#include "screens/account/two_factor_screen.h"

#include <QDir>

// Each test runs once for each mix of language, theme and width: 4 x 2 x 2 = 16 rounds, each with
// an account of its own. The mix is part of the picture's name, so rounds do not overwrite each
// other.
class AccountScreenshots : public AccountPages,
                           public ::testing::WithParamInterface<std::tuple<const char *, bool, int>> {
protected:
    void SetUp() override {
        // The base set-up comes first, since signedIn below needs what it prepares.
        AccountPages::SetUp();
        QDir().mkpath(screenshotFolder(QStringLiteral("account")));
        const auto [lang, dark, w] = GetParam();
        language = QString::fromLatin1(lang);
        theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        width = w;
        signedIn(language, dark);
    }
    // Only a width of 420 gets the tall narrow window; any other value gives 1200 x 800, so a new
    // width in the list below needs a size here too.
    QSize size() const { return width == 420 ? QSize(420, 860) : QSize(1200, 800); }
    // Lets the window settle for a moment, then checks its layout and names the picture, such as
    // "passkeys_en_dark_420.png". A failed check is recorded without ending the test, so the later
    // pictures are still taken.
    void shoot(const QString &name) {
        QTest::qWait(30);
        QCoreApplication::processEvents();
        const QString file = (screenshotFolder(QStringLiteral("account")) + QStringLiteral("/%1_%2_%3_%4.png")).arg(name, language, theme).arg(width);
        EXPECT_TRUE(cleanLayout(window.get(), file)) << file.toStdString();
    }
    // The page in the settings' frame, as the settings open it.
    void showInFrame(QWidget *content, const char *title) {
        auto *frame = new AccountPage(text(title), [] {});
        frame->body()->addWidget(content);
        showWidget(frame, size());
    }

    QString language;
    QString theme;
    int width = 0;
};

TEST_P(AccountScreenshots, TwoFactor) {
    showWidget(new TwoFactorScreen(state(), *access, [] {}, [] {}), size());
    ASSERT_NE(waitFor(QStringLiteral("totp-enable")), nullptr);
    shoot(QStringLiteral("two_factor_off"));
    click(QStringLiteral("totp-enable"));
    ASSERT_NE(waitFor(QStringLiteral("totp-setup-code")), nullptr);
    // Five digits leave the six-digit code unfinished, so the dialog is pictured while it is being
    // filled in.
    type(QStringLiteral("totp-setup-code"), QStringLiteral("12345"));
    shoot(QStringLiteral("two_factor_setup"));
    click(QStringLiteral("totp-setup-cancel"));
    // The dialog was cancelled, but the secret that opening it asked for is still pending at the
    // service. Two-factor sign-in is turned on with it through the state, without the dialog.
    runTask(state().totpEnable(AccountStore::totpCode(service.accounts().pendingTotpSecrets.at(me()),
                                                      QDateTime::currentDateTimeUtc())));
    // Signed in once with a code since.
    service.user(me())["totp_last_used_at"] = jsonDate(QDateTime::currentDateTimeUtc());
    // The date was written straight into the service's data, so the application must load the
    // account again before the page can show it.
    runTask(state().refreshMe());
    ASSERT_NE(waitFor(QStringLiteral("totp-disable")), nullptr);
    shoot(QStringLiteral("two_factor_on"));
    click(QStringLiteral("totp-disable"));
    passIdentityCheck();
    ASSERT_NE(waitFor(QStringLiteral("totp-disable-code")), nullptr);
    // Switches the dialog from the code to the recovery key, whose field is filled next.
    click(QStringLiteral("totp-disable-switch"));
    type(QStringLiteral("totp-disable-recovery"), QStringLiteral("ABCD-EFGH"));
    shoot(QStringLiteral("two_factor_disable"));
}

TEST_P(AccountScreenshots, Passkeys) {
    // The reference is used up before the next passkey is added, as adding one could move those
    // already stored.
    AccountStore::Passkey &phone = service.accounts().addPasskey(me(), QStringLiteral("Phone"), QStringLiteral("android"), true);
    phone.synced = true;
    phone.lastUsedAt = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    const qint64 laptop = service.accounts().addPasskey(me(), QStringLiteral("Work laptop"), QStringLiteral("linux"), false).id;
    auto *page = new PasskeysPage(state(), *access, [] {});
    showWidget(page, size());
    // The list has no value until it is loaded; a picture taken earlier would lack the two
    // passkeys.
    ASSERT_TRUE(waitUntil([&] { return page->passkeys().has_value(); }));
    ASSERT_NE(waitFor(QStringLiteral("passkeys-unsupported")), nullptr);
    shoot(QStringLiteral("passkeys"));
    click(QStringLiteral("passkey-menu-%1").arg(laptop));
    ASSERT_NE(waitFor(QStringLiteral("passkey-rename")), nullptr);
    shoot(QStringLiteral("passkeys_menu"));
    clickRow(QStringLiteral("passkey-rename"));
    ASSERT_NE(waitFor(QStringLiteral("passkey-name")), nullptr);
    shoot(QStringLiteral("passkey_rename"));
}

TEST_P(AccountScreenshots, ChangeOfEmail) {
    // The set-up makes the pending secret that the next call proves, so the order is fixed. With
    // two-factor on, the page also asks for its code.
    runTask(state().totpSetup());
    runTask(state().totpEnable(AccountStore::totpCode(service.accounts().pendingTotpSecrets.at(me()),
                                                      QDateTime::currentDateTimeUtc())));
    showInFrame(new ChangeEmailPage(state(), [] {}), "email_change_title");
    ASSERT_NE(waitFor(QStringLiteral("email-change-send")), nullptr);
    shoot(QStringLiteral("email_change"));
    type(QStringLiteral("email-change-password"), password);
    type(QStringLiteral("email-change-totp"), currentTotp());
    type(QStringLiteral("email-change-new"), QStringLiteral("dora.new@velmora.test"));
    click(QStringLiteral("email-change-send"));
    ASSERT_NE(waitFor(QStringLiteral("email-change-resend")), nullptr);
    // One digit short on purpose: the sixth would send the code for checking and change what the
    // picture shows.
    type(QStringLiteral("email-change-code"), QStringLiteral("99999"));
    shoot(QStringLiteral("email_change_sent"));
}

// The order of the lists must be that of the tuple in the class: language, dark, width.
INSTANTIATE_TEST_SUITE_P(Looks, AccountScreenshots,
                         ::testing::Combine(::testing::Values("fr", "en", "de", "it"), ::testing::Bool(),
                                            ::testing::Values(420, 1200)));
