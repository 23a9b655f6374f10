/*
 * Checks the list of protections that securityItems() derives from the application state, then the
 * colour, the tile and the page that present such protections. The tests on the signed-in fixture
 * start signed out, call signIn() themselves, change the service's account or the state, let the
 * task finish and then ask for a new list, because a list already returned does not follow later
 * changes. The colour and tile tests need no state and feed in hand-made items. Expected texts are
 * looked up by key, so a changed wording does not break a test, while a wrong key does.
 */
#include "signed_in_fixture.h"

#include "account_store.h"

#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/settings/security_check.h"
#include "screens/settings/security_check_page.h"
#include "screens/settings/security_ring.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/settings_row.h"
#include "widgets/settings_stack.h"

#include <QLabel>

namespace {

using SecurityCheck = SignedInTest;

// Fixed to English, to match the locale that these tests pass to securityItems() and the tile; the
// page test has its own lookup.
QString tr(const char *key, const l10n::Params &params = {}) {
    return l10n::tr(QLocale(QStringLiteral("en")), QString::fromLatin1(key), params);
}

// Keeps the order of the list, so comparing the result checks the order of the items as well as
// which ones are present.
QStringList idsOf(const QList<SecurityItem> &items) {
    QStringList ids;
    for (const SecurityItem &item : items)
        ids.append(item.id);
    return ids;
}

// The pointer leads into the caller's list and is valid only as long as that list is neither
// changed nor destroyed. It is null when no item has the id, which means the protection is not
// listed at all, as opposed to listed and not ok.
const SecurityItem *itemOf(const QList<SecurityItem> &items, const char *id) {
    for (const SecurityItem &item : items)
        if (item.id == QLatin1String(id))
            return &item;
    return nullptr;
}

toolkit::Theme themeOf(bool dark) {
    return toolkit::Theme(toolkit::ColorScheme::fromSeed(0xFF3B6FD4, dark, toolkit::SchemeVariant::TonalSpot), false);
}

// The id serves as the name too, so a text that names the item is expected to contain the id
// itself. The detail stays empty.
SecurityItem item(const char *id, bool ok, bool weak = false) {
    return {QString::fromLatin1(id), QString::fromLatin1(id), {}, ok, weak};
}

} // namespace

// Two-factor sign-in is ok with an authenticator, weak with codes by e-mail
// alone, missing without either; each with its own words.
TEST_F(SecurityCheck, TwoFactorItemFollowsTheAccount) {
    // The two inputs are the account's flags, the rest is the expected item. The detail is a text
    // key and also labels a failing case.
    struct Case {
        bool totp;
        bool emailCode;
        bool ok;
        bool weak;
        const char *detail;
    };
    // The second case has both methods on: the authenticator decides, so codes by e-mail beside it
    // do not make the item weak. Weak goes with ok being false, as in the third case.
    const Case cases[] = {
        {true, false, true, false, "two_factor_on"},
        {true, true, true, false, "two_factor_on"},
        {false, true, false, true, "two_factor_by_email_weak"},
        {false, false, false, false, "two_factor_off_recommended"},
    };
    for (const Case &c : cases) {
        // The account is changed on the service before the restart and the new sign-in, so that
        // the state learns this case's flags and keeps none from the case before.
        service.user(userId)["totp_enabled"] = c.totp;
        service.user(userId)["login_email_code"] = c.emailCode;
        restart();
        signIn();
        const QList<SecurityItem> items = securityItems(QLocale(QStringLiteral("en")), *state);
        const SecurityItem *twoFactor = itemOf(items, "two_factor");
        ASSERT_NE(twoFactor, nullptr);
        EXPECT_EQ(twoFactor->ok, c.ok) << c.detail;
        EXPECT_EQ(twoFactor->weak, c.weak) << c.detail;
        EXPECT_EQ(twoFactor->detail, tr(c.detail));
        EXPECT_EQ(twoFactor->name, tr("two_factor"));
    }
}

// Passkeys count only once the signed-in user's list is known: none counts
// as not ok; encryption only once its status is known; the secret code
// always, ok once it is set.
TEST_F(SecurityCheck, ItemsAppearAsTheStateLearnsThem) {
    const QLocale en(QStringLiteral("en"));
    // Signed out: nothing about passkeys or encryption is known.
    EXPECT_EQ(idsOf(securityItems(en, *state)), (QStringList{QStringLiteral("two_factor"), QStringLiteral("secret_code")}));

    signIn();
    // The encryption item depends on this status, so the full list further down would be
    // unreliable without the wait.
    ASSERT_TRUE(waitUntil([&] { return state->e2ee().status() != E2EEStatus::unknown; }));
    ASSERT_TRUE(state->passkeysOffered());
    // Passkeys are offered here but their number is not loaded yet, and an unknown number must not
    // be shown as none.
    EXPECT_FALSE(idsOf(securityItems(en, *state)).contains(QStringLiteral("passkeys")));

    // Loading turns the unknown number into a known zero: the item now appears, and is not ok.
    runTask(state->loadPasskeyCount());
    QList<SecurityItem> items = securityItems(en, *state);
    EXPECT_EQ(idsOf(items), (QStringList{QStringLiteral("two_factor"), QStringLiteral("passkeys"),
                                         QStringLiteral("e2ee"), QStringLiteral("secret_code")}));
    EXPECT_FALSE(itemOf(items, "passkeys")->ok);
    EXPECT_EQ(itemOf(items, "passkeys")->detail, tr("passkeys_none"));
    EXPECT_FALSE(itemOf(items, "e2ee")->ok);
    EXPECT_EQ(itemOf(items, "e2ee")->detail, tr("security_check_key_none"));
    EXPECT_FALSE(itemOf(items, "secret_code")->ok);
    EXPECT_EQ(itemOf(items, "secret_code")->detail, tr("secret_code_unset"));

    service.accounts().addPasskey(userId, QStringLiteral("Laptop"), QStringLiteral("linux"), false);
    service.accounts().addPasskey(userId, QStringLiteral("Phone"), QStringLiteral("android"), false);
    // The two passkeys were added on the service alone, so the number is loaded again before the
    // text can say 2.
    runTask(state->loadPasskeyCount());
    runTask(state->setLockCode(QStringLiteral("604817")));
    items = securityItems(en, *state);
    EXPECT_TRUE(itemOf(items, "passkeys")->ok);
    EXPECT_EQ(itemOf(items, "passkeys")->detail, tr("passkeys_count", {{QStringLiteral("n"), QStringLiteral("2")}}));
    EXPECT_TRUE(itemOf(items, "secret_code")->ok);
    EXPECT_EQ(itemOf(items, "secret_code")->detail, tr("secret_code_set"));
}

// Keys on this device are ok once the recovery key is confirmed; until then
// the item asks for the confirmation.
TEST_F(SecurityCheck, EncryptionItemWantsTheRecoveryKeyConfirmed) {
    signIn();
    ASSERT_TRUE(waitUntil([&] { return state->e2ee().status() != E2EEStatus::unknown; }));
    runTask(state->activateE2EE());
    ASSERT_EQ(state->e2ee().status(), E2EEStatus::ready);
    // The keys are ready at this point, so the flag alone makes the difference between the two
    // halves of the test.
    runTask(state->setRecoveryKeyUnconfirmed(true));
    const QLocale en(QStringLiteral("en"));
    EXPECT_FALSE(itemOf(securityItems(en, *state), "e2ee")->ok);
    EXPECT_EQ(itemOf(securityItems(en, *state), "e2ee")->detail, tr("security_check_key_new"));
    runTask(state->setRecoveryKeyUnconfirmed(false));
    EXPECT_TRUE(itemOf(securityItems(en, *state), "e2ee")->ok);
    EXPECT_EQ(itemOf(securityItems(en, *state), "e2ee")->detail, tr("security_check_key_ok"));
}

// Green when all is ok; red while two-factor sign-in is wholly off, whatever
// else; amber otherwise, darker on a light theme.
TEST(SecurityColor, FollowsTheWorstItem) {
    struct Case {
        const char *what;
        QList<SecurityItem> items;
        bool dark;
        std::optional<QRgb> expected;  // none: the theme's role below
        // Read only when no exact colour is expected: true stands for the green of e2eeGreen(),
        // false for the theme's error colour.
        bool green;
    };
    // The second and third cases differ only in the weak flag, which turns red into amber. The
    // last one shows that a missing secret code alone gives amber, never red.
    const QList<Case> cases{
        {"all ok", {item("two_factor", true), item("secret_code", true)}, false, std::nullopt, true},
        {"two-factor off", {item("two_factor", false), item("secret_code", true)}, false, std::nullopt, false},
        {"weak, others ok, light", {item("two_factor", false, true), item("secret_code", true)}, false, 0xFFB26A00, false},
        {"weak, others ok, dark", {item("two_factor", false, true), item("secret_code", true)}, true, 0xFFFFB74D, false},
        {"two-factor ok, code missing", {item("two_factor", true), item("secret_code", false)}, false, 0xFFB26A00, false},
    };
    for (const Case &c : cases) {
        const toolkit::Theme theme = themeOf(c.dark);
        const QColor colour = securityColor(theme, c.items);
        if (c.expected)
            EXPECT_EQ(colour.rgba(), *c.expected) << c.what;
        else if (c.green)
            EXPECT_EQ(colour.rgba(), e2eeGreen(theme).rgba()) << c.what;
        else
            EXPECT_EQ(colour.rgba(), theme.color(toolkit::ColorRole::error).rgba()) << c.what;
    }
}

// The tile names the first protection still missing in the check's order,
// or says that all are on.
TEST(SecurityCheckTile, NamesTheFirstMissingItem) {
    const QLocale en(QStringLiteral("en"));
    struct Case {
        QList<SecurityItem> items;
        QString subtitle;
    };
    const auto next = [](const char *name) {
        return tr("security_check_next", {{QStringLiteral("name"), QString::fromLatin1(name)}});
    };
    // A weak item counts as missing, so the first case names two_factor although codes by e-mail
    // are on. In the third case passkeys are not listed, and the tile goes on to e2ee instead of
    // naming them.
    const QList<Case> cases{
        {{item("two_factor", false, true), item("passkeys", false), item("e2ee", false)}, next("two_factor")},
        {{item("two_factor", true), item("passkeys", false), item("e2ee", false)}, next("passkeys")},
        {{item("two_factor", true), item("e2ee", false), item("secret_code", false)}, next("e2ee")},
        {{item("two_factor", true), item("e2ee", true), item("secret_code", false)}, next("secret_code")},
        {{item("two_factor", true), item("secret_code", true)}, tr("security_check_all")},
    };
    for (const Case &c : cases) {
        SecurityCheckTile tile(en, c.items, false, [] {});
        EXPECT_EQ(tile.accessibleDescription(), c.subtitle);
        EXPECT_EQ(tile.objectName(), QStringLiteral("security-check"));
    }
}

// The page counts the protections but not the app lock, whose row says
// whether it is on; a row opens the page that sets its protection up.
TEST_F(SecurityCheck, PageCountsWithoutTheAppLockAndOpensEachItem) {
    signIn();
    // The page speaks the interface language.
    const auto shown = [](const char *key, const l10n::Params &params = {}) {
        return l10n::tr(QLocale(), QString::fromLatin1(key), params);
    };
    auto *page = new SecurityCheckPage(*state);
    SettingsStack stack(page);
    stack.resize(420, 800);
    stack.show();
    // Finds the count without knowing its numbers: the text is built with X and Y in their place
    // and cut at the first X, so "Done X of Y" would give the prefix "Done ". This needs a
    // translation with words before the number, since an empty prefix would match any visible
    // label. An empty result means that no label was found.
    const auto countText = [&] {
        const QString prefix = shown("security_check_count", {{QStringLiteral("n"), QStringLiteral("X")},
                                                           {QStringLiteral("total"), QStringLiteral("Y")}})
                                   .section(QLatin1Char('X'), 0, 0);
        for (const QLabel *label : page->findChildren<QLabel *>())
            if (label->isVisibleTo(page) && label->text().startsWith(prefix))
                return label->text();
        return QString();
    };
    // Searched for at each call, so no pointer to the row is kept across a change of state that
    // might replace it.
    const auto appLockRow = [&] { return page->findChild<SettingsRow *>(QStringLiteral("check-app_lock")); };
    const QString before = countText();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_NE(appLockRow(), nullptr);
    EXPECT_EQ(appLockRow()->accessibleDescription(), shown("app_lock_off_sub"));

    // The delay of 300 selects the text app_lock_after_300, which the row's description has to
    // contain once the lock is on.
    runTask(state->setAppLockDelay(300));
    runTask(state->setAppLock(true));
    // Lets queued events run, so that the page can take up the new state before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(countText(), before);
    EXPECT_EQ(appLockRow()->accessibleDescription(),
              shown("app_lock_on_sub", {{QStringLiteral("delay"), shown("app_lock_after_300")}}));

    auto *secretCode = page->findChild<SettingsRow *>(QStringLiteral("check-secret_code"));
    ASSERT_NE(secretCode, nullptr);
    secretCode->click();
    // Two pages means that the opened one lies on top of the check page, which stays in the stack
    // beneath it.
    ASSERT_TRUE(waitUntil([&] { return stack.count() == 2; }));
    EXPECT_NE(stack.currentWidget(), page);
    runTask(state->setAppLock(false));
}
