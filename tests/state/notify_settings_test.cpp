// The notification settings sent to the service, and the decline button of a
// call notification.
#include "signed_in_fixture.h"

#include "lock_routes.h"
#include "state/device_settings.h"

#include <QTimeZone>

namespace {

class NotifySettings : public SignedInTest {
protected:
    // Counts requests received, refused ones included: a 404 answer still adds one.
    std::size_t puts() const { return service.requestsTo(QStringLiteral("/api/me/notify")).size(); }
    Json sent() { return accountLocks(service).notifySettings[userId]; }
};

// Every change restarts the 600 ms wait. The changes fall at 0, 300 and 899 ms, so the request
// leaves at 1499 ms and carries all three.
TEST_F(NotifySettings, ChangesWithin600MsAreSentOnceInTheirOrder) {
    signIn();
    // The start of the session sends them.
    ASSERT_TRUE(waitUntil([&] { return puts() == 1; }));
    runEventsFor(std::chrono::milliseconds(100));
    state->device().setNotifyGroups(false);
    state->notifyChanged();
    clock.advance(std::chrono::milliseconds(300));
    state->device().setQuietHours(true);
    state->notifyChanged();
    clock.advance(std::chrono::milliseconds(599));
    state->device().setNotifySound(QStringLiteral("drop"));
    state->notifyChanged();
    clock.advance(std::chrono::milliseconds(599));
    // 1498 ms after the first change, but 599 ms after the last: still just the request from the
    // session's start.
    EXPECT_EQ(puts(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return puts() == 2; }));
    runEventsFor(std::chrono::milliseconds(100));

    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // The test turned quiet hours on without setting times, so 1320 and 420, 22:00 and 07:00, are
    // the defaults. Comparing whole dumps also catches a field too many.
    const Json expected = Json{{"direct", true},
                               {"groups", false},
                               {"reactions", true},
                               {"quiet_from", 1320},
                               {"quiet_to", 420},
                               {"tz", zone.toStdString()},
                               {"sound", "drop"}};
    EXPECT_EQ(sent().dump(), expected.dump());

    // What is not sent changes nothing: no second request.
    runTask(state->setNotifPrivate(true));
    runEventsFor(std::chrono::milliseconds(100));
    // tellNotify sends without the 600 ms wait, but skips settings equal to those last accepted.
    // The private previews changed above are not among the fields sent.
    runTask(state->tellNotify());
    EXPECT_EQ(puts(), 2u);

    // Equal quiet ends are not sent.
    state->device().setQuietTimes(600, 600);
    runTask(state->tellNotify());
    EXPECT_EQ(puts(), 3u);
    // Quiet hours are still switched on here; the equal ends alone drop the field.
    EXPECT_FALSE(sent().contains("quiet_from"));
}

TEST_F(NotifySettings, AStartFromTheCacheSendsThemAtTheFirstReady) {
    // The token and the cached account must be in place before init, which starts from them when
    // the service does not answer.
    secrets.set(QStringLiteral("token"), token);
    StoredAccount cached;
    cached.me = Me::fromJson(account());
    seedCache(cached);
    // One failure is enough: the first request for the account gets 503 and init falls back to the
    // cache, then a later try succeeds and ends the offline start.
    service.failNext("GET", "/api/me", ServiceResponse::json(503, Json{{"error", "maintenance"}}));
    runTask(state->init());
    ASSERT_TRUE(state->startedOffline());
    EXPECT_TRUE(waitUntil([&] { return !state->startedOffline() && puts() == 1; }));
}

TEST_F(NotifySettings, FinishingOnboardingSendsThem) {
    signIn();
    ASSERT_TRUE(waitUntil([&] { return puts() == 1; }));
    runEventsFor(std::chrono::milliseconds(100));
    // notifyChanged is deliberately not called, so the second request can come from the end of
    // onboarding alone.
    state->device().setNotifyReactions(false);
    runTask(state->nextOnboardingStep(state->onboardingSteps().last()));
    EXPECT_TRUE(waitUntil([&] { return puts() == 2; }));
    EXPECT_EQ(sent()["reactions"], false);
}

TEST_F(NotifySettings, AServiceWithoutThemIsAskedAgainNextTime) {
    // Set before signing in, because the start of the session already sends the settings and must
    // meet the 404.
    service.failNext("PUT", QStringLiteral("/api/me/notify"), ServiceResponse::error(404, QStringLiteral("not_found")));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return puts() == 1; }));
    runEventsFor(std::chrono::milliseconds(100));
    // The refused settings were not noted as sent, so the same ones go out again. This time they
    // are accepted, and the third call finds nothing new.
    runTask(state->tellNotify());
    EXPECT_EQ(puts(), 2u);
    runTask(state->tellNotify());
    EXPECT_EQ(puts(), 2u);

    // The next account sends its own, even when they are the same.
    runTask(state->_clearSession());
    EXPECT_FALSE(state->me());
    // With no account signed in nothing is sent, and the count stays at 2.
    runTask(state->tellNotify());
    EXPECT_EQ(puts(), 2u);
}

TEST_F(NotifySettings, ADeclineFromANotificationTriesBothKindsOfCall) {
    signIn();
    QStringList declined;
    service.route("POST", QStringLiteral("/api/group-calls/{id}/decline"), [&](const ServiceRequest &request) {
        declined << request.params.at(QStringLiteral("id"));
        return ServiceResponse::json(200, Json::object());
    });
    // The one-to-one endpoint does not know this call, which makes the decline go on to the group
    // endpoint with the same id.
    service.failNext("POST", QStringLiteral("/api/calls/c-9/decline"),
                     ServiceResponse::error(404, QStringLiteral("not_found")));
    runTask(state->endCallFromSystem(QStringLiteral("c-9")));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/calls/c-9/decline")).size(), 1u);
    EXPECT_EQ(declined, QStringList{QStringLiteral("c-9")});

    // The id is sent as one encoded path segment: it never reaches another endpoint.
    service.clearRequests();
    runTask(state->endCallFromSystem(QStringLiteral("../../me")));
    // Stops the test here if a request is lacking, since the next lines index both. The one-to-one
    // endpoint is tried first, the group one second.
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(service.requests()[0].path, u"/api/calls/../../me/decline");
    EXPECT_EQ(service.requests()[1].path, u"/api/group-calls/../../me/decline");

    // Nothing without an id or while signed out.
    service.clearRequests();
    runTask(state->endCallFromSystem(QString()));
    runTask(state->_clearSession());
    // This id is valid, so the cleared session is what keeps the request from leaving.
    runTask(state->endCallFromSystem(QStringLiteral("c-10")));
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/calls/c-10/decline")).empty());
}

} // namespace
