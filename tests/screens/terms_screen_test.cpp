#include "auth_screen_fixture.h"

#include "l10n/l10n.h"
#include "platform/url_launcher.h"

#include "screens/terms/legal_page.h"
#include "screens/terms/terms_parts.h"
#include "screens/terms/terms_screen.h"

#include <QProgressBar>

namespace {

// A legal document with a bold passage and links of every kind.
Json legalDocument(const QString &kind) {
    return Json{{"lead", kind == u"terms" ? "The terms" : "Your privacy"},
                {"updated", "1 December 2026"},
                {"sections",
                 Json::array({Json{{"title", "Use"},
                                   {"paras", Json::array({"Be <b>kind</b>, see the <a href=\"/privacy\">policy</a>."})},
                                   {"items", Json::array({"<a href=\"/help\">Help</a>", "<a href=\"javascript:x\">js</a>"})}},
                              Json{{"title", ""}, {"outro", Json::array({"Ask <a href=\"https://o.example/q\">us</a>."})}}})}};
}

// Records what would open in the external browser: the URL launcher of the
// process while it lives.
class BrowserSpy final : public UrlLauncher {
public:
    BrowserSpy() { installUrlLauncher(std::shared_ptr<UrlLauncher>(this, [](UrlLauncher *) {})); }
    ~BrowserSpy() override { installUrlLauncher(nullptr); }
    bool launch(const QUrl &url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace

class TermsScreens : public AuthScreens {
protected:
    // A member whose accepted terms are older than the required ones.
    void signInBehind() {
        const qint64 id = service.createUser(QStringLiteral("anna"));
        service.user(id)["terms_version"] = 1;
        service.user(id)["terms_required"] = 2;
        userId = id;
        service.route("POST", QStringLiteral("/api/me/terms"), [this](const ServiceRequest &request) {
            accepted.append(request.json().value("version", 0));
            service.user(userId)["terms_version"] = request.json().value("version", 0);
            return ServiceResponse::json(200, service.user(userId));
        });
        service.route("GET", QStringLiteral("/api/legal/{name}"), [this](const ServiceRequest &request) {
            languages.append(request.queryValue(QStringLiteral("lang")));
            return ServiceResponse::json(200, legalDocument(request.params.at(QStringLiteral("name"))));
        }, LoopbackService::Access::open);
        start(QStringLiteral("en"), service.createToken(id));
    }

    qint64 userId = 0;
    QList<qint64> accepted;
    QStringList languages;
};

// A member held on "/terms" accepts once, however often the button is
// pressed, and the guards take them home; a refusal keeps them there.
TEST_F(TermsScreens, AcceptingTheTermsLeadsHome) {
    signInBehind();
    ASSERT_TRUE(waitUntil([&] { return path() == u"/terms"; }));
    ASSERT_NE(waitFor<TermsScreen>(QString()), nullptr);

    service.failNext("POST", QStringLiteral("/api/me/terms"), ServiceResponse::error(503, QStringLiteral("busy")));
    click(QStringLiteral("terms-continue"));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("terms-continue"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(path(), u"/terms");
    ASSERT_TRUE(waitUntil([&] { return find<QAbstractButton>(QStringLiteral("terms-continue"))->isEnabled(); }));

    click(QStringLiteral("terms-continue"));
    // Pressed again while busy: nothing more starts.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("terms-continue")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return path() == u"/"; }));
    EXPECT_EQ(accepted, QList<qint64>{2});
    // The back request never left the page before.
}

// The privacy link of the acceptance sentence opens the policy above the
// screen: bold text, links inside (a second page above the first), to the
// service in the browser, and other schemes as text.
TEST_F(TermsScreens, LegalPagesOpenFromTheSentence) {
    BrowserSpy browser;
    signInBehind();
    ASSERT_TRUE(waitUntil([&] { return path() == u"/terms"; }));
    auto *sentence = waitFor<AcceptText>(QStringLiteral("terms-accept"));
    ASSERT_NE(sentence, nullptr);
    EXPECT_TRUE(sentence->text().contains(u">privacy policy<")) << sentence->text().toStdString();
    Q_EMIT sentence->linkActivated(QStringLiteral("privacy"));
    auto *page = waitFor<LegalPage>(QStringLiteral("legal-page"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->kind(), u"privacy");
    ASSERT_NE(waitFor<QLabel>(QStringLiteral("legal-lead")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("legal-lead"))->text(), u"Your privacy");
    EXPECT_EQ(languages, QStringList{QStringLiteral("en")});

    const auto paragraphs = page->findChildren<QLabel *>(QStringLiteral("legal-paragraph"));
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_TRUE(paragraphs[0]->text().contains(u"font-weight:600\">kind<"));
    EXPECT_FALSE(paragraphs[2]->text().contains(u"<a "));  // the javascript link is text
    EXPECT_EQ(page->findChildren<QLabel *>(QStringLiteral("legal-section-title")).size(), 1);

    Q_EMIT paragraphs[1]->linkActivated(QStringLiteral("#0"));
    Q_EMIT paragraphs[3]->linkActivated(QStringLiteral("#1"));
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(service.baseUrl() + QStringLiteral("/help?lang=en")),
                                           QUrl(QStringLiteral("https://o.example/q"))}));

    auto *overlays = toolkit::OverlayHost::of(root);
    Q_EMIT paragraphs[0]->linkActivated(QStringLiteral("#3"));
    ASSERT_TRUE(waitUntil([&] { return overlays->depth() == 2; }));
    QTest::mouseClick(overlays->topContent()->findChild<QAbstractButton *>(QStringLiteral("legal-back")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlays->depth() == 1; }));
    EXPECT_EQ(qobject_cast<LegalPage *>(overlays->topContent()), page);
    EXPECT_EQ(path(), u"/terms");
}

// A failed load shows the translated error and "retry"; retrying shows the
// progress indicator until the document arrives.
TEST_F(TermsScreens, LegalPageRetriesAfterAFailure) {
    signInBehind();
    ASSERT_TRUE(waitUntil([&] { return path() == u"/terms"; }));
    service.failNext("GET", QStringLiteral("/api/legal/{name}"), ServiceResponse::error(429, QStringLiteral("too_many_requests")));
    Q_EMIT waitFor<AcceptText>(QStringLiteral("terms-accept"))->linkActivated(QStringLiteral("terms"));
    auto *error = waitFor<QLabel>(QStringLiteral("legal-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), l10n::trLang(QStringLiteral("en"), QStringLiteral("err_too_many_requests")));
    EXPECT_EQ(waitFor<LegalPage>(QStringLiteral("legal-page"))->findChild<QLabel *>(QStringLiteral("legal-title"))->text(),
              u"Terms of use");

    service.delayNext("GET", QStringLiteral("/api/legal/{name}"), std::chrono::milliseconds(300));
    click(QStringLiteral("legal-retry"));
    EXPECT_NE(waitFor<QProgressBar>(QStringLiteral("legal-progress")), nullptr);
    ASSERT_NE(waitFor<QLabel>(QStringLiteral("legal-lead")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("legal-lead"))->text(), u"The terms");
}
