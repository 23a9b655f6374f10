// Every sign-in, sign-up and terms screen in the four languages, light and
// dark, at 420 and 1200 logical pixels wide, saved under
// "screenshots/auth/" for review.
#include "auth_screen_fixture.h"
#include "layout_check.h"

#include "account_store.h"
#include "app_update_routes.h"
#include "screens/onboarding/step_page.h"
#include "screens/terms/terms_parts.h"

#include <QDir>

namespace {

// Shared by the account's creation, the log-in form and the direct login near the end, which must
// all agree.
const QString shotPassword = QStringLiteral("Gl4cier-Harbour-71");

// The text mixes bold, a link to another legal document, a link to an ordinary page and an entity,
// so one picture covers these kinds of span.
Json privacyDocument() {
    return Json{{"lead", "We keep as little as we can."},
                {"updated", "01.12.2026"},
                {"sections",
                 Json::array({Json{{"title", "What we keep"},
                                   {"paras", Json::array({"Messages are <b>end-to-end encrypted</b>; see the "
                                                          "<a href=\"/terms\">terms</a> and <a "
                                                          "href=\"/help\">help</a>."})},
                                   {"items", Json::array({"Your e-mail address", "Your devices &amp; sessions"})}}})}};
}

} // namespace

// One run for a language, a dark flag and a width. The fixture already derives from Test, so only
// the parameter interface is added; TestWithParam would bring in a second Test base.
class AuthScreenshots : public AuthScreens, public ::testing::WithParamInterface<std::tuple<const char *, bool, int>> {
protected:
    // Gives the window 30 ms and one more round of events to settle before it is checked. The file
    // name joins screen, language, theme and width, as in login_de_dark_420.png. A failed check is
    // not fatal, so the later screens are still taken.
    void shoot(const QString &name) {
        QTest::qWait(30);
        QCoreApplication::processEvents();
        const QString file = QStringLiteral("screenshots/auth/%1_%2_%3_%4.png").arg(name, language, theme).arg(width);
        EXPECT_TRUE(cleanLayout(window.get(), file)) << file.toStdString();
    }
    // The step is known by the object name of the visible page. With no page the result is empty,
    // so a wait can keep asking while pages change.
    QString stepShown() {
        auto *page = find<StepPage>(QString());
        return page ? page->objectName() : QString();
    }

    // Set at the top of the test body, before the first shoot builds a file name from them.
    QString language;
    QString theme;
    int width = 0;
};

// One long walk through a single application: each part starts from the state the one before left,
// so moving a block can change what later ones show.
TEST_P(AuthScreenshots, EveryScreen) {
    QDir().mkpath(QStringLiteral("screenshots/auth"));
    const auto [lang, dark, w] = GetParam();
    language = QString::fromLatin1(lang);
    theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    width = w;
    AccountStore &accounts = service.accounts();
    accounts.termsVersion = 2;
    const QString email = QStringLiteral("berta@velmora.test");
    const qint64 berta =
        accounts.createAccount(email, QStringLiteral("berta"), QStringLiteral("Berta"), shotPassword, 2);
    // With a TOTP secret the right password alone does not sign in, which brings up the code step
    // pictured below.
    accounts.totpSecrets[berta] = QByteArray(20, 'k');
    accounts.invites[QStringLiteral("inv-1")] = AccountStore::Invite{berta, QStringLiteral("emil@velmora.test")};
    service.route(
        "GET", QStringLiteral("/api/invitations/{code}"),
        [](const ServiceRequest &) {
            return ServiceResponse::json(200, Json{{"inviter_name", "Berta"}, {"email", "emil@velmora.test"}});
        },
        LoopbackService::Access::open);
    // Answers with the same document whatever name is asked for.
    service.route(
        "GET", QStringLiteral("/api/legal/{name}"),
        [](const ServiceRequest &) { return ServiceResponse::json(200, privacyDocument()); },
        LoopbackService::Access::open);

    // A newer build is offered: the start asks about it, then the log-in screen offers it at its foot.
    appUpdateOffer(service).document = Json{{"build", 100000}, {"version", "9.1.0"}, {"url", "/downloads/q.deb"}};

    start(language, {}, w == 420 ? QSize(420, 860) : QSize(1200, 800));
    // The theme can only be set once start has created the state.
    state().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    ASSERT_NE(waitFor(QStringLiteral("update-later")), nullptr);
    shoot(QStringLiteral("update_prompt"));
    click(QStringLiteral("update-later"));
    // The prompt has to be gone before the next picture. find is polled here because waitFor waits
    // for a widget to appear, not to vanish.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("update-later")) == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("login-create-account")) != nullptr; }));
    ASSERT_NE(find(QStringLiteral("app-update")), nullptr);
    shoot(QStringLiteral("login"));

    type(QStringLiteral("login-email"), email);
    type(QStringLiteral("login-password"), QStringLiteral("wrong"));
    click(QStringLiteral("login-submit"));
    ASSERT_TRUE(waitUntil([&] { return !formError().isEmpty(); }));
    shoot(QStringLiteral("login_error"));
    // type selects the old text first, so this replaces the wrong password.
    type(QStringLiteral("login-password"), shotPassword);
    click(QStringLiteral("login-submit"));
    ASSERT_NE(waitFor(QStringLiteral("login-code")), nullptr);
    shoot(QStringLiteral("login_totp"));
    click(QStringLiteral("login-use-recovery"));
    shoot(QStringLiteral("login_recovery"));

    root->router().go(QStringLiteral("/signup"));
    ASSERT_TRUE(waitUntil([&] { return stepShown() == u"terms"; }));
    shoot(QStringLiteral("signup_terms"));
    click(QStringLiteral("terms-continue"));
    const QString newcomer = QStringLiteral("dora@velmora.test");
    type(QStringLiteral("signup-email"), newcomer);
    click(QStringLiteral("signup-send-code"));
    ASSERT_NE(waitFor(QStringLiteral("signup-code-sent")), nullptr);
    shoot(QStringLiteral("signup_email"));
    // The code is read from the service's store in place of a mailbox. No button follows: entering
    // it is expected to lead to the profile step by itself.
    type(QStringLiteral("signup-code"), accounts.lastCode(newcomer, QStringLiteral("signup")).value_or(QString()));
    ASSERT_TRUE(waitUntil([&] { return stepShown() == u"profile"; }));
    type(QStringLiteral("display-name"), QStringLiteral("Dora Ämmerli"));
    // The two entries match, so what stands against them is their length: five characters, where
    // nine are already too few.
    type(QStringLiteral("password"), QStringLiteral("short"));
    type(QStringLiteral("password-confirm"), QStringLiteral("short"));
    click(QStringLiteral("signup-create"));
    shoot(QStringLiteral("signup_profile"));

    root->router().go(QStringLiteral("/invite/inv-1"));
    ASSERT_TRUE(waitUntil([&] { return stepShown() == u"terms"; }));
    click(QStringLiteral("terms-continue"));
    // An invitation goes from the terms straight to the profile, with no e-mail step between.
    ASSERT_TRUE(waitUntil([&] { return stepShown() == u"profile"; }));
    shoot(QStringLiteral("register"));

    root->router().go(QStringLiteral("/forgot"));
    ASSERT_NE(waitFor(QStringLiteral("forgot-email")), nullptr);
    shoot(QStringLiteral("forgot"));
    root->router().go(QStringLiteral("/reset-password/abc"));
    ASSERT_NE(waitFor(QStringLiteral("reset-password")), nullptr);
    type(QStringLiteral("reset-password"), QStringLiteral("Quiet-Meadow-9"));
    shoot(QStringLiteral("reset"));

    // A member behind on the terms, whose account asks for no encryption set-up.
    service.user(berta)["e2ee_required"] = false;
    // Version 1 against a required 2 is what sends the signed-in member to the terms page.
    service.user(berta)["terms_version"] = 1;
    service.user(berta)["terms_required"] = 2;
    // The account's language is the one of the run: signing in follows it.
    service.user(berta)["locale"] = language.toStdString();
    // The login below passes an empty code, so the second factor has to be removed first.
    accounts.totpSecrets.erase(berta);
    runTask(state().login(email, shotPassword, QString()));
    ASSERT_TRUE(waitUntil([&] { return path() == u"/terms"; }));
    ASSERT_NE(waitFor(QStringLiteral("terms-continue")), nullptr);
    shoot(QStringLiteral("terms"));
    // The link is a part of the text and has no widget of its own to click, so its signal is
    // emitted directly.
    Q_EMIT waitFor<AcceptText>(QStringLiteral("terms-accept"))->linkActivated(QStringLiteral("privacy"));
    ASSERT_NE(waitFor(QStringLiteral("legal-lead")), nullptr);
    shoot(QStringLiteral("legal"));
}

// Four languages, two themes and two widths make 16 runs; with 13 pictures in each, a full pass
// covers 208 files.
INSTANTIATE_TEST_SUITE_P(Looks, AuthScreenshots,
                         ::testing::Combine(::testing::Values("fr", "en", "de", "it"), ::testing::Bool(),
                                            ::testing::Values(420, 1200)));
