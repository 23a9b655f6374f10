#include "settings_pages_fixture.h"

#include "screens/contact_picker/contact_picker.h"
#include "screens/settings/privacy/blocked_users_page.h"
#include "screens/settings/privacy/except_page.h"
#include "screens/settings/privacy/presence_page.h"
#include "screens/settings/privacy/privacy_settings_page.h"

#include <optional>

namespace {

class PrivacyPages : public SettingsPagesTest {
protected:
    void SetUp() override {
        SettingsPagesTest::SetUp();
        if (!state->privacy())
            runTask(state->setPrivacy(Json::object()));
        service.clearRequests();
    }

    // The bodies of the privacy changes sent since the last look.
    std::vector<Json> privacySent() {
        std::vector<Json> bodies;
        for (const ServiceRequest &request : service.requestsTo(QStringLiteral("/api/me/privacy")))
            if (request.method == "PUT")
                bodies.push_back(parseJson(request.body));
        service.clearRequests();
        return bodies;
    }
};

} // namespace

// A pick of another audience is saved as {key: audience}; a pick of the
// audience in force sends nothing. Each row shows its audience's label.
TEST_F(PrivacyPages, AudiencePicksSaveOnlyChanges) {
    open(new PrivacySettingsPage(*state));
    const struct {
        const char *row;
        const char *option;
        std::optional<Json> sent;
        const char *label;
    } cases[] = {
        {"privacy-photo", "audience-photo-nobody", Json{{"photo", "nobody"}}, "aud_nobody"},
        {"privacy-photo", "audience-photo-nobody", std::nullopt, "aud_nobody"},
        {"privacy-groups", "audience-groups-contacts", std::nullopt, "aud_contacts"},
        {"privacy-who_calls", "audience-calls-nobody", Json{{"calls", "nobody"}}, "aud_nobody"},
    };
    for (const auto &c : cases) {
        click(c.row);
        click(c.option);
        ASSERT_TRUE(waitUntil([&] { return description(c.row) == tr(c.label); }))
            << c.option;
        flushEvents();
        const std::vector<Json> sent = privacySent();
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u) << c.option;
            EXPECT_EQ(sent.front(), *c.sent) << c.option;
        } else {
            EXPECT_TRUE(sent.empty()) << c.option;
        }
    }
}

// Picking "except" opens the exceptions page and sends nothing; saving it
// with nobody chosen sets the audience back to the contacts with an empty
// list, and the page closes.
TEST_F(PrivacyPages, EmptyExceptionsSaveTheContactsAudience) {
    open(new PrivacySettingsPage(*state));
    click("privacy-status");
    click("audience-status-except");
    ASSERT_NE(find("except-page"), nullptr);
    EXPECT_TRUE(privacySent().empty());
    click("except-save");
    ASSERT_TRUE(waitUntil([&] { return stack->count() == 2; }));
    const std::vector<Json> sent = privacySent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front(), (Json{{"status", "contacts"}, {"except", Json{{"status", Json::array()}}}}));
}

// A contact ticked in the picker is left out of the audience; ticked again, it is back in.
TEST_F(PrivacyPages, TickedContactsAreTheExceptions) {
    const qint64 bob = service.createUser(QStringLiteral("bob"));
    const qint64 carol = service.createUser(QStringLiteral("carol"));
    service.people().connect(userId, bob);
    service.people().connect(userId, carol);
    runTask(state->sync());
    ASSERT_EQ(state->contacts().size(), 2u);
    open(new PrivacySettingsPage(*state));
    click("privacy-status");
    click("audience-status-except");
    auto *page = find<ExceptPage>("except-page");
    ASSERT_NE(page, nullptr);
    for (const qint64 id : {bob, carol, bob}) {
        const QString row = ContactPicker::rowKey(id);
        ASSERT_TRUE(waitUntil([&] { return find(row) != nullptr; }));
        click(row.toLatin1().constData());
        flushEvents();
    }
    EXPECT_EQ(page->chosen(), QList<qint64>{carol});
    click("except-save");
    ASSERT_TRUE(waitUntil([&] { return stack->count() == 2; }));
    const std::vector<Json> sent = privacySent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front(), (Json{{"status", "except"}, {"except", Json{{"status", Json::array({carol})}}}}));
}

// "online" offers no exceptions, and its second audience reads as "the same
// as last seen".
TEST_F(PrivacyPages, OnlineOffersNoExceptions) {
    open(new PresencePage(*state));
    click("presence-online");
    EXPECT_NE(find("audience-online-contacts"), nullptr);
    ASSERT_NE(find("audience-online-last_seen"), nullptr);
    EXPECT_EQ(find("audience-online-last_seen")->accessibleName(), tr("privacy_online_same"));
    EXPECT_EQ(find("audience-online-except"), nullptr);
}

// The blocked users load once; a row opens that person's profile;
// unblocking one removes the row without loading the list again.
TEST_F(PrivacyPages, UnblockingRemovesTheRowWithoutAReload) {
    const qint64 bob = service.createUser(QStringLiteral("bob"));
    runTask(state->blockUser(bob));
    service.clearRequests();
    auto *page = open(new BlockedUsersPage(*state));
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }));
    flushEvents();
    const QString row = QStringLiteral("blocked-") + QString::number(bob);
    ASSERT_NE(find(row), nullptr);
    click(row.toLatin1().constData());
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("profile-page")) != nullptr; }));
    QTest::keyClick(find(QStringLiteral("profile-page")), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("profile-page")) == nullptr; }));
    click(QStringLiteral("unblock-%1").arg(bob).toLatin1().constData());
    ASSERT_TRUE(waitUntil([&] { return !state->isBlocked(bob); }));
    flushEvents();
    EXPECT_EQ(find(row), nullptr);
    EXPECT_EQ(requests("GET", QStringLiteral("/api/blocks")), 1u);
    EXPECT_FALSE(service.people().blocks(userId, bob));
}
