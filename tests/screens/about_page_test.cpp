#include "signed_in_fixture.h"

#include "api/network_http_client.h"
#include "app_update_routes.h"
#include "l10n/l10n.h"
#include "platform/update_service.h"
#include "screens/settings/about/about_page.h"
#include "screens/settings/about/update_row.h"
#include "widgets/settings_row.h"

#include <QLabel>
#include <QTemporaryDir>

namespace {

QString aboutText(const char *key, const l10n::Params &params = {}) {
    return l10n::tr(QLocale(QStringLiteral("en")), QString::fromLatin1(key), params);
}

// A signed-in state whose update service asks the loopback service, as
// the running build 2.3.2 (87).
class AboutPageTest : public SignedInTest {
protected:
    // The base class is constructed before these members, so the option can be set only here; the
    // restart then brings up a state that has it.
    AboutPageTest() : updates(downloads, packages.path(), PackageInfo{QStringLiteral("2.3.2"), 87}) {
        stateOptions.updates = &updates;
        restart();
    }

    std::unique_ptr<AboutPage> openPage() {
        auto page = std::make_unique<AboutPage>(*state);
        page->setLocale(QLocale(QStringLiteral("en")));
        page->resize(480, 900);
        return page;
    }

    static AboutUpdateRow *updateRowOf(const AboutPage &page) { return page.findChild<AboutUpdateRow *>(); }

    // Settled means any step but checking, so a failed check counts too and the caller still has
    // to look at the step. Gives false when the wait runs out.
    static bool settles(const AboutPage &page) {
        return waitUntil([&] { return updateRowOf(page)->step() != UpdateStep::checking; });
    }

    // The keys come back in the order of this list, not in the order on screen, so a comparison
    // proves which rows exist but not where they stand.
    static QStringList rowKeys(const AboutPage &page) {
        QStringList keys;
        for (const char *key : {"settings-service_status", "about-assistant", "about-contact", "about-privacy"})
            if (page.findChild<SettingsRow *>(QString::fromLatin1(key)))
                keys.append(QString::fromLatin1(key));
        return keys;
    }

    NetworkHttpClient downloads;
    QTemporaryDir packages;
    UpdateService updates;
};

} // namespace

// Signed out only the status and privacy rows show; the assistant row needs
// an account for which the assistant is available, the contact row any account.
TEST_F(AboutPageTest, SecondCardFollowsTheAccount) {
    {
        // The inner block destroys this page before the loop below restarts the state it was built
        // on.
        const auto page = openPage();
        EXPECT_EQ(rowKeys(*page), (QStringList{"settings-service_status", "about-privacy"})) << "signed out";
    }
    struct Case {
        bool assistant;
        QStringList keys;
    };
    const Case cases[] = {
        {true, {"settings-service_status", "about-assistant", "about-contact", "about-privacy"}},
        {false, {"settings-service_status", "about-contact", "about-privacy"}},
    };
    for (const Case &c : cases) {
        service.user(userId)["assistant"] = Json{{"available", c.assistant}};
        restart();
        signIn();
        const auto page = openPage();
        EXPECT_EQ(rowKeys(*page), c.keys) << "assistant available: " << c.assistant;
    }
}

// The row shows what the service offers against the running build 87: a
// newer build can be fetched, the same or an older one is up to date, and a
// failing service leaves a button that checks again.
TEST_F(AboutPageTest, UpdateRowFollowsTheOffer) {
    struct Case {
        const char *name;
        std::optional<Json> document;
        int failStatus;
        UpdateStep step;
        QString text;
        const char *button;
    };
    // A fail status of 0 injects nothing. Against the running 87, builds 80 and 87 keep the check
    // button, and only 88 brings the update-now button and a text that names version 2.4.0.
    const Case cases[] = {
        {"no offer", std::nullopt, 0, UpdateStep::upToDate, aboutText("update_up_to_date"), "update-check"},
        {"the running build", Json{{"build", 87}, {"version", "2.3.2"}, {"url", "/downloads/q.deb"}}, 0,
         UpdateStep::upToDate, aboutText("update_up_to_date"), "update-check"},
        {"an older build", Json{{"build", 80}, {"version", "2.2.0"}, {"url", "/downloads/q.deb"}}, 0,
         UpdateStep::upToDate, aboutText("update_up_to_date"), "update-check"},
        {"a newer build", Json{{"build", 88}, {"version", "2.4.0"}, {"url", "/downloads/q.deb"}}, 0,
         UpdateStep::available, aboutText("update_new_version", {{"v", "2.4.0"}}), "update-now"},
        {"a failing service", std::nullopt, 503, UpdateStep::failed, aboutText("update_check_failed"), "update-check"},
    };
    for (const Case &c : cases) {
        // All cases share one service, so each sets the offer, where an empty one takes the last
        // case's away, and drops the last case's fault before the page opens.
        appUpdateOffer(service).document = c.document;
        service.clearFaults();
        if (c.failStatus)
            service.injectFault({"GET", UpdateService::documentPath,
                                 ServiceResponse::json(c.failStatus, Json{{"error", "unavailable"}}), {}, false, -1});
        const auto page = openPage();
        ASSERT_TRUE(settles(*page)) << c.name;
        AboutUpdateRow *row = updateRowOf(*page);
        EXPECT_EQ(row->step(), c.step) << c.name;
        auto *shown = row->findChild<SettingsRow *>(QStringLiteral("about-update-row"));
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(shown->accessibleName(), c.text) << c.name;
        EXPECT_NE(row->findChild<QAbstractButton *>(QString::fromLatin1(c.button)), nullptr) << c.name;
    }
}

// "Check again" after a failure asks the service anew and shows its answer.
TEST_F(AboutPageTest, CheckAgainAfterAFailure) {
    // The fault holds for one request: the check on opening gets the 502, the one after the click
    // gets through.
    service.injectFault({"GET", UpdateService::documentPath, ServiceResponse::json(502, Json{{"error", "bad_gateway"}}),
                         {}, false, 1});
    const auto page = openPage();
    ASSERT_TRUE(settles(*page));
    AboutUpdateRow *row = updateRowOf(*page);
    ASSERT_EQ(row->step(), UpdateStep::failed);

    appUpdateOffer(service).document = Json{{"build", 90}, {"version", "2.5.0"}, {"url", "/downloads/q.deb"}};
    auto *again = row->findChild<QAbstractButton *>(QStringLiteral("update-check"));
    ASSERT_NE(again, nullptr);
    again->click();
    // settles would not do here, since it also accepts the failed step that the row may still have
    // until the new check begins.
    ASSERT_TRUE(waitUntil([&] { return row->step() == UpdateStep::available; }));
    ASSERT_TRUE(row->update().has_value());
    EXPECT_EQ(row->update()->build, 90);
    EXPECT_EQ(service.requestsTo(UpdateService::documentPath).size(), 2u);
}

// The service's copyright text replaces the built-in line, trimmed; a blank
// one leaves the line as it was. The update row is not checked anew.
TEST_F(AboutPageTest, CopyrightLineFollowsTheService) {
    const auto page = openPage();
    ASSERT_TRUE(settles(*page));
    const auto line = [&] { return page->findChild<QLabel *>(QStringLiteral("about-copyright"))->text(); };
    EXPECT_EQ(line(), state->footerText());

    state->setFooter(QStringLiteral("  (c) Velmora Test  "));
    EXPECT_TRUE(waitUntil([&] { return line() == u"(c) Velmora Test"; })) << line().toStdString();
    state->setFooter(QStringLiteral("   "));
    // No change is expected, so there is no condition to wait for; 50 ms of events give a wrong
    // update the time to show.
    runEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(line(), u"(c) Velmora Test");
    EXPECT_EQ(service.requestsTo(UpdateService::documentPath).size(), 1u);
}

TEST(AboutPrivacyAddress, IsTheServicePageInTheLanguage) {
    struct Case {
        const char *base;
        const char *language;
        const char *address;
    };
    // The page is appended to the base's own path without doubling a slash that ends it, and the
    // language is escaped as a query value: x&y=z becomes x%26y%3Dz and stays one parameter.
    const Case cases[] = {
        {"http://127.0.0.1:5000", "de", "http://127.0.0.1:5000/privacy?lang=de"},
        {"https://chat.example/", "fr", "https://chat.example/privacy?lang=fr"},
        {"https://chat.example/base", "it", "https://chat.example/base/privacy?lang=it"},
        {"https://chat.example", "x&y=z", "https://chat.example/privacy?lang=x%26y%3Dz"},
    };
    // FullyEncoded keeps the percent escapes in the string that is compared.
    for (const Case &c : cases)
        EXPECT_EQ(AboutPage::privacyAddress(QUrl(QString::fromLatin1(c.base)), QString::fromLatin1(c.language))
                      .toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.address))
            << c.base;
}
