/*
 * Opens the contact link page with a token over the fixture's service and checks what the page
 * offers for it. Links are written straight into the service's data, then each test opens a page,
 * waits until it has settled and reads its child widgets by object name. The same path serves the
 * normal outcomes, a request that succeeds or fails, and tokens that must be turned down.
 */
#include "signed_in_fixture.h"

#include "l10n/l10n.h"
#include "people_store.h"
#include "screens/settings/contact_link/contact_link_page.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

// The lookup is fixed to English to match the locale openPage() sets. Texts that name nobody are
// asked for with an empty name.
QString linkText(const char *key, const QString &name) {
    return l10n::tr(QLocale(QStringLiteral("en")), QString::fromLatin1(key), {{QStringLiteral("name"), name}});
}

class ContactLinkTest : public SignedInTest {
protected:
    void SetUp() override {
        carol = service.createUser(QStringLiteral("carol"));
        service.user(carol)["display_name"] = "Carol";
        // One token belongs to another user and one to the user who signs in, so a test picks the
        // owner by picking the token.
        service.people().links[QStringLiteral("carol-link")] = carol;
        service.people().links[QStringLiteral("my-link")] = userId;
        signIn();
    }

    std::unique_ptr<ContactLinkPage> openPage(const QString &token) {
        auto page = std::make_unique<ContactLinkPage>(*state, nullptr, token);
        page->setLocale(QLocale(QStringLiteral("en")));
        page->resize(480, 800);
        return page;
    }

    // Either result ends the wait, so a test that needs a valid link must still check invalid()
    // afterwards.
    static bool settles(const ContactLinkPage &page) {
        return waitUntil([&] { return page.info().has_value() || page.invalid(); });
    }

    // A missing label gives an empty string, which is how the stranger's case expects no outcome
    // text.
    static QString outcome(const ContactLinkPage &page) {
        const auto *label = page.findChild<QLabel *>(QStringLiteral("qr-link-outcome"));
        return label ? label->text() : QString();
    }

    qint64 carol = 0;
};

} // namespace

// Whose link it is decides what the page offers: one's own link nothing, a
// contact's link their conversation, anyone else's a contact request.
TEST_F(ContactLinkTest, OwnerDecidesWhatThePageOffers) {
    struct Case {
        const char *name;
        const char *token;
        bool contacts;
        QString outcome;
        bool button;
        bool conversationRow;
    };
    const Case cases[] = {
        {"own link", "my-link", false, linkText("qr_own_code", {}), false, false},
        {"a contact's link", "carol-link", true, linkText("qr_already_contact", QStringLiteral("Carol")), false, true},
        {"a stranger's link", "carol-link", false, QString(), true, false},
    };
    for (const Case &c : cases) {
        // The cases share one service, so the relation is set both ways: the third case uses the
        // same token as the second and must undo its connection.
        if (c.contacts)
            service.people().connect(userId, carol);
        else
            service.people().disconnect(userId, carol);
        const auto page = openPage(QString::fromLatin1(c.token));
        ASSERT_TRUE(settles(*page)) << c.name;
        ASSERT_FALSE(page->invalid()) << c.name;
        EXPECT_EQ(outcome(*page), c.outcome) << c.name;
        EXPECT_EQ(page->findChild<QAbstractButton *>(QStringLiteral("qr-send-request")) != nullptr, c.button) << c.name;
        EXPECT_EQ(page->findChild<SettingsRow *>(QStringLiteral("qr-send-message")) != nullptr, c.conversationRow)
            << c.name;
    }
}

// A request sent from the page replaces the button and is filed among the sent requests.
TEST_F(ContactLinkTest, RequestIsSentOnce) {
    const auto page = openPage(QStringLiteral("carol-link"));
    ASSERT_TRUE(settles(*page));
    auto *ask = page->findChild<QAbstractButton *>(QStringLiteral("qr-send-request"));
    ASSERT_NE(ask, nullptr);
    ask->click();
    ASSERT_TRUE(waitUntil([&] { return page->requested(); }));
    EXPECT_EQ(outcome(*page), linkText("qr_request_sent", QStringLiteral("Carol")));
    // The button is looked up again by name, since the pointer taken before the click may no
    // longer be valid.
    EXPECT_EQ(page->findChild<QAbstractButton *>(QStringLiteral("qr-send-request")), nullptr);
    EXPECT_TRUE(waitUntil([&] { return !state->outgoing().isEmpty(); }));
}

// A failed request leaves the button usable for another try.
TEST_F(ContactLinkTest, FailedRequestLeavesTheButton) {
    const auto page = openPage(QStringLiteral("carol-link"));
    ASSERT_TRUE(settles(*page));
    // The fault covers POST alone and is set once the page has its info. It names the path by its
    // pattern, while requestsTo() below takes the real path.
    service.injectFault({"POST", QStringLiteral("/api/contact-links/{token}"),
                         ServiceResponse::json(500, Json{{"error", "internal"}}), {}, false, 1});
    page->findChild<QAbstractButton *>(QStringLiteral("qr-send-request"))->click();
    // One request comes from opening the page and one from the click. Without this wait the next
    // check could pass on the button as it was before the request went out.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo(QStringLiteral("/api/contact-links/carol-link")).size() == 2; }));
    ASSERT_TRUE(waitUntil([&] {
        auto *button = page->findChild<QAbstractButton *>(QStringLiteral("qr-send-request"));
        return button && button->isEnabled();
    }));
    EXPECT_FALSE(page->requested());
}

// Tokens that would leave their path segment never reach the service; an
// unknown token is invalid too. Characters a path does not allow go encoded.
TEST_F(ContactLinkTest, BadTokensAreInvalid) {
    for (const char *token : {".", "..", "a/b", "a\\b", "unknown"}) {
        const auto page = openPage(QString::fromLatin1(token));
        ASSERT_TRUE(settles(*page)) << token;
        EXPECT_TRUE(page->invalid()) << token;
        EXPECT_NE(page->findChild<SettingsHeader *>(QStringLiteral("qr-link-invalid")), nullptr) << token;
    }
    // The service's list also holds the requests of signing in, hence the filter by path.
    // Comparing the whole list shows both that the first four tokens sent nothing and that the
    // unknown one was asked for once.
    QStringList asked;
    for (const ServiceRequest &request : service.requests())
        if (request.path.startsWith(u"/api/contact-links"))
            asked.append(request.path);
    EXPECT_EQ(asked, QStringList{QStringLiteral("/api/contact-links/unknown")});

    // Sent raw, the question mark would start a query and the hash a fragment, so the service
    // would look for a shorter token and find no link.
    service.people().links[QStringLiteral("a b?#")] = carol;
    const auto encoded = openPage(QStringLiteral("a b?#"));
    ASSERT_TRUE(settles(*encoded));
    EXPECT_FALSE(encoded->invalid());
}
