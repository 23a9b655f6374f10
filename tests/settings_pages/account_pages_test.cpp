#include "settings_pages_fixture.h"

#include "screens/settings/account/account_settings_page.h"
#include "screens/settings/account/delete_account_page.h"
#include "widgets/formatters.h"

namespace {

using AccountPages = SettingsPagesTest;

} // namespace

// The plan line shows only when the account has a plan; the documents only
// while it has terms to accept, the terms with the date they were accepted
// when the account says, the privacy policy never with one.
TEST_F(AccountPages, RowsFollowTheAccount) {
    const struct {
        Json account;
        bool plan;
        bool documents;
        QString termsSubtitle;
    } cases[] = {
        {Json::object(), false, false, {}},
        {Json{{"plan", "vip"}}, true, false, {}},
        {Json{{"terms_required", 2}}, false, true, {}},
        {Json{{"terms_required", 2}, {"terms_at", "2026-02-03T10:00:00Z"}}, false, true,
         QStringLiteral("terms_accepted_on")},
    };
    for (const auto &c : cases) {
        Json &me = service.user(userId);
        for (const char *key : {"plan", "terms_required", "terms_at"})
            me.erase(key);
        me.update(c.account);
        runTask(state->refreshMe());
        open(new AccountSettingsPage(*state));
        const std::string which = c.account.dump();
        EXPECT_EQ(description("settings-email"), state->me()->email) << which;
        EXPECT_EQ(find("account-plan") != nullptr, c.plan) << which;
        EXPECT_EQ(find("settings-terms") != nullptr, c.documents) << which;
        EXPECT_EQ(find("settings-privacy_policy") != nullptr, c.documents) << which;
        if (c.documents) {
            const QString expected =
                c.termsSubtitle.isEmpty()
                    ? QString()
                    : tr("terms_accepted_on",
                         {{QStringLiteral("date"),
                           numericDate(QDateTime(QDate(2026, 2, 3), QTime(10, 0), Qt::UTC).toLocalTime())}});
            EXPECT_EQ(description("settings-terms"), expected) << which;
            EXPECT_EQ(description("settings-privacy_policy"), QString());
        }
        EXPECT_NE(find("settings-delete_account"), nullptr);
        stack->pop();
        flushEvents();
    }
}

// The delete button follows the password field; Enter in an empty field
// does nothing; cancelling the confirmation keeps the password; a wrong
// password is refused by the service and the page stays as it was.
TEST_F(AccountPages, DeletionNeedsAPasswordAndAConfirmation) {
    auto *page = open(new DeleteAccountPage(*state));
    auto *button = find<QAbstractButton>("delete-account-button");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    QTest::keyClick(find<QLineEdit>("delete-account-password"), Qt::Key_Return);
    flushEvents();
    EXPECT_EQ(overlays->depth(), 0);
    type("delete-account-password", QStringLiteral("x"));
    EXPECT_TRUE(button->isEnabled());
    QTest::keyClick(find<QLineEdit>("delete-account-password"), Qt::Key_Backspace);
    EXPECT_FALSE(button->isEnabled());

    type("delete-account-password", QStringLiteral("wrong"));
    click("delete-account-button");
    click("confirm-cancel");
    EXPECT_EQ(find<QLineEdit>("delete-account-password")->text(), u"wrong");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(requests("POST", QStringLiteral("/api/me/delete")), 0u);

    freshSnacks();
    click("delete-account-button");
    click("confirm-ok");
    EXPECT_TRUE(snackShows(tr("err_invalid_password"))) << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(find<QLineEdit>("delete-account-password")->text(), u"wrong");
    EXPECT_TRUE(state->loggedIn());
}
