/*
 * Runs the application state's start, `init`, against a loopback service, a virtual clock and
 * in-memory secure storage, and checks where it ends. The parameterized test crosses a stored
 * token, a seeded cache, the answer to GET /api/me and a locked keyring; the tests after it follow
 * one path each, such as the cache shown first, a retry, or an error answer that ends the session.
 * A test prepares secrets, cache and faults before it runs the start, which reads them as it goes.
 * The last two build an AppCore of their own beside the fixture's state.
 */
#include "state_fixture.h"
#include "fake_peer_engine.h"
#include "records.h"

#include "api/realtime.h"
#include "crypto/e2ee_service.h"
#include "state/app_core.h"

namespace {

enum class MeAnswer { ok, unavailable, network, rejected };

// The first four fields after the name are the setup, the rest what is expected. The table fills
// them by position and nearly all are bool, so a field added or moved here shifts every row
// without a compile error.
struct StartCase {
    const char *name;
    bool token;
    bool cache;
    MeAnswer me;
    bool keyringLocked;
    // What the start ends with.
    bool signedIn;
    // Set when the start ends with no session to show though the token is kept: no cache and no
    // network, or a locked keyring. A start that falls back on the cache sets `startedOffline`
    // instead.
    bool offline;
    bool startedOffline;
    // Not a sign of a session: the signed-out and locked-keyring rows expect it true as well.
    bool keysReady;
    // Whether a realtime object exists, not whether it is connected: the row with a cache and no
    // network expects it too.
    bool realtime;
    bool tokenKept;
    // Compared only in rows that seed a cache; in the others the value is not looked at.
    bool cacheKept;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Failures then show the name of the row instead of its bytes.
void PrintTo(const StartCase &c, std::ostream *out) { *out << c.name; }

// StateTest is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class StartOrder : public StateTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartOrder, EndsInTheExpectedState) {
    const StartCase &c = GetParam();
    if (c.token)
        secrets.set(QStringLiteral("token"), token);
    if (c.cache)
        seedCache(storedAccount(account(), 99), {{11, conversationBytes({message(5, 11, "bonjour")})}});
    switch (c.me) {
    case MeAnswer::ok:
        break;
    case MeAnswer::unavailable:
        service.failNext("GET", "/api/me", ServiceResponse::json(503, Json{{"error", "maintenance"}}), -1);
        break;
    case MeAnswer::network:
        service.dropNext("GET", "/api/me", -1);
        break;
    case MeAnswer::rejected:
        service.failNext("GET", "/api/me", ServiceResponse::json(401, Json{{"error", "invalid_token"}}));
        break;
    }
    // Locked only after the token and the cache are in place, because storing both goes through
    // this same storage.
    secrets.setFailing(c.keyringLocked);
    service.clearRequests();

    runTask(state->init());

    EXPECT_TRUE(state->ready());
    EXPECT_EQ(state->loggedIn(), c.signedIn);
    EXPECT_EQ(state->offline(), c.offline);
    EXPECT_EQ(state->startedOffline(), c.startedOffline);
    EXPECT_EQ(state->keysReady(), c.keysReady);
    EXPECT_EQ(state->realtime() != nullptr, c.realtime);
    if (c.signedIn) {
        // In rows where /api/me fails, the account behind this id is the cached one, so a start
        // from the cache has to set it too.
        EXPECT_EQ(state->e2ee().myId, std::optional<qint64>(userId));
    }
    if (c.cache && c.signedIn) {
        EXPECT_EQ(state->messages(11).size(), 1);
        EXPECT_EQ(state->contacts().count(99), 1u);
    }
    if (!c.token) {
        EXPECT_TRUE(service.requests().empty()) << "a start without a token asks the service nothing";
    }

    // Unlocked again before looking: the token check and the opening of the store both use this
    // storage.
    secrets.setFailing(false);
    EXPECT_EQ(secrets.contains(QStringLiteral("token")), c.tokenKept);
    if (c.cache) {
        const std::shared_ptr<LocalDb> db = openStore();
        ASSERT_TRUE(db);
        EXPECT_EQ(runTask(db->readJson(QStringLiteral("meta"))).has_value(), c.cacheKept);
    }
}

// CacheServiceDown, for example, has a token, a cache and a 503: it ends signed in from the cache,
// with `startedOffline` set and `offline` clear. The names become parts of test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Starts, StartOrder,
    testing::Values(
        // name, token, cache, /api/me, keyring locked -> signed in, offline, started offline, keys, realtime, token, cache
        StartCase{"SignedOut", false, false, MeAnswer::ok, false, false, false, false, true, false, false, false},
        StartCase{"CacheOnline", true, true, MeAnswer::ok, false, true, false, false, true, true, true, true},
        StartCase{"NoCacheOnline", true, false, MeAnswer::ok, false, true, false, false, true, true, true, false},
        StartCase{"CacheServiceDown", true, true, MeAnswer::unavailable, false, true, false, true, true, true, true,
                  true},
        StartCase{"CacheNoNetwork", true, true, MeAnswer::network, false, true, false, true, true, true, true, true},
        StartCase{"NoCacheNoNetwork", true, false, MeAnswer::network, false, false, true, false, false, false, true,
                  false},
        StartCase{"TokenRejected", true, true, MeAnswer::rejected, false, false, false, false, false, false, false,
                  false},
        StartCase{"KeyringLocked", true, true, MeAnswer::ok, true, false, true, false, true, false, true, true}),
    [](const testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

TEST_F(StateTest, CachedConversationsShowBeforeTheServiceAnswers) {
    secrets.set(QStringLiteral("token"), token);
    seedCache(storedAccount(account(), 99), {{11, conversationBytes({message(5, 11, "bonjour")})}});
    // The delay keeps the service's answer away long enough for the cache to be shown first.
    service.delayNext("GET", "/api/me", std::chrono::milliseconds(400));

    bool sawCacheFirst = false;
    const QMetaObject::Connection watch = QObject::connect(state.get(), &AppState::changed, state.get(), [&] {
        // Ready, with the cached message readable but no realtime object yet, is the moment
        // between the cache and the service's answer.
        if (state->ready() && !state->realtime() && state->messages(11).size() == 1)
            sawCacheFirst = true;
    });
    runTask(state->init());
    // Work that the start left running notifies later: the flag must not outlive this test.
    QObject::disconnect(watch);
    EXPECT_TRUE(sawCacheFirst);
    EXPECT_TRUE(state->realtime());
}

TEST_F(StateTest, LockedKeyringStartsAgainOnItsOwn) {
    secrets.set(QStringLiteral("token"), token);
    seedCache(storedAccount(account(), 99));
    secrets.setFailing(true);
    runTask(state->init());
    ASSERT_TRUE(state->offline());
    ASSERT_FALSE(state->loggedIn());

    secrets.setFailing(false);
    // Time is virtual, so the retry comes due only when the clock is moved. The wait after it is
    // for the real HTTP exchange of the new start.
    clock.advance(AppState::keyringRetryDelay);
    ASSERT_TRUE(waitUntil([&] { return state->realtime() != nullptr; }));
    EXPECT_FALSE(state->offline());
    EXPECT_TRUE(state->loggedIn());
    EXPECT_EQ(state->contacts().count(99), 1u);
}

TEST_F(StateTest, FirstReadyEndsAnOfflineStart) {
    secrets.set(QStringLiteral("token"), token);
    seedCache(storedAccount(account(), 99));
    service.failNext("GET", "/api/me", ServiceResponse::json(503, Json{{"error", "maintenance"}}));
    runTask(state->init());
    ASSERT_TRUE(state->startedOffline());
    // Nothing calls `init` again here: the realtime connection of the first start becomes ready
    // and ends the offline start.
    ASSERT_TRUE(waitUntil([&] { return !state->startedOffline(); }));
    EXPECT_TRUE(state->realtimeConnected());
}

TEST_F(StateTest, ARetryFromTheOfflinePageIsToldAtOnceAndAPressDuringItStartsNothing) {
    secrets.set(QStringLiteral("token"), token);
    service.dropNext("GET", "/api/me", -1);
    runTask(state->init());
    ASSERT_TRUE(state->offline());
    service.clearFaults();
    std::optional<bool> offlineWhenTold;
    // Declared after the optional that the lambda writes, so it is destroyed first and cuts the
    // connection, even when an assertion leaves the test early.
    QObject scope;
    QObject::connect(state.get(), &AppState::changed, &scope, [&] {
        if (!offlineWhenTold)
            offlineWhenTold = state->offline();
    });
    service.delayNext("GET", "/api/me", std::chrono::milliseconds(300));

    // A QCoro task runs at once up to its first suspension. No event loop turns before the next
    // check, so the notification must come from that first stretch.
    QCoro::Task<> retry = state->init();
    ASSERT_TRUE(offlineWhenTold) << "the offline page learns of the retry at once";
    EXPECT_FALSE(*offlineWhenTold);
    const QCoro::Task<> again = state->init();
    EXPECT_TRUE(again.isReady()) << "a second press while the start runs starts nothing";
    runTask(std::move(retry));
    EXPECT_TRUE(state->loggedIn());
}

TEST_F(StateTest, AStartFromAStoredTokenFetchesTheSignUpOptions) {
    service.route("GET", QStringLiteral("/api/auth/signup"), [](const ServiceRequest &) {
        return ServiceResponse::json(200, Json{{"open", true}, {"invites", true}, {"terms", 0},
                                              {"passkeys", true}, {"call_relay", true}});
    }, LoopbackService::Access::open);
    signInSettled();
    // signInSettled does not wait for the sign-up options, so they may still be on their way.
    EXPECT_TRUE(waitUntil([&] { return state->passkeysOffered() && state->callRelayForced(); }));
}

TEST_F(StateTest, ServiceRejectionOfTheTokenEndsTheSessionOnlyForUnauthorized) {
    signInSettled();
    ASSERT_TRUE(state->loggedIn());

    // Both answers in this test are 401; only the error code tells a request for a second factor
    // from a dead token.
    service.failNext("GET", "/api/me", ServiceResponse::json(401, Json{{"error", "totp_required"}}));
    EXPECT_THROW(runTask(state->refreshMe()), ApiException);
    EXPECT_TRUE(state->loggedIn());

    service.failNext("GET", "/api/me", ServiceResponse::json(401, Json{{"error", "unauthorized"}}));
    EXPECT_THROW(runTask(state->refreshMe()), ApiException);
    // The exception reaches the caller before the sign-out is necessarily over, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !state->loggedIn() && !state->me(); }));
    EXPECT_FALSE(secrets.contains(QStringLiteral("token")));
}

TEST_F(StateTest, RestrictionAnswerRefreshesTheAccountOnlyWhileNoneIsKnown) {
    signInSettled();
    const auto restricted = ServiceResponse::json(403, Json{{"error", "account_restricted"}});
    const auto meRequests = [&] { return service.requestsTo("/api/me").size(); };

    service.user(userId)["restriction"] = Json{{"reason", "spam"}, {"until", "2030-01-01T00:00:00Z"}};
    service.failNext("GET", "/api/contacts", restricted);
    const std::size_t before = meRequests();
    // Sent through the client and not the state, so the state has to notice the refusal on its
    // own. The end date in 2030 lies after the fixture's clock of March 2026, so the restriction
    // counts as active.
    EXPECT_THROW(runTask(api->get("/api/contacts")), ApiException);
    ASSERT_TRUE(waitUntil([&] { return state->me()->restriction(clock.now()).has_value(); }));
    EXPECT_EQ(meRequests(), before + 1);

    // The restriction is known now, so the same answer must leave the count at `before + 1`.
    service.failNext("GET", "/api/contacts", restricted);
    EXPECT_THROW(runTask(api->get("/api/contacts")), ApiException);
    runTask(state->flushNow());
    EXPECT_EQ(meRequests(), before + 1);
}

TEST_F(StateTest, EntryPreparesTheCoreInTheSystemLanguageAndStarts) {
    MemorySecureStorage noToken;
    AppState::Options options;
    options.localFolder = root.filePath(QStringLiteral("other"));
    options.systemLocales = QStringList{QStringLiteral("es-ES"), QStringLiteral("de-AT")};
    AppCore core(Preferences::openFile(root.filePath(QStringLiteral("core.ini"))), noToken, service.baseUrl(), clock,
                 options);
    // es-ES comes first in the list but is passed over; de-AT gives "de", without its region.
    EXPECT_EQ(core.language(), "de");
    EXPECT_EQ(core.state().locale(), "de");
    // Without a WebRTC engine the state runs without calls.
    EXPECT_FALSE(core.calls());
    EXPECT_FALSE(core.state().calls());
    EXPECT_FALSE(core.state().callInProgress());
    core.start();
    ASSERT_TRUE(waitUntil([&] { return core.state().ready(); }));
    EXPECT_FALSE(core.state().loggedIn());
    runTask(core.state().dispose());
}

TEST_F(StateTest, WithAWebRtcEngineTheCoreMountsTheCallControllerOnTheState) {
    MemorySecureStorage noToken;
    // Declared before the core, which gets its address, so that it is destroyed after it.
    FakePeerEngine engine;
    AppState::Options options;
    options.localFolder = root.filePath(QStringLiteral("other"));
    AppCore core(Preferences::openFile(root.filePath(QStringLiteral("core.ini"))), noToken, service.baseUrl(), clock,
                 options, CallMedia{&engine, {}});
    ASSERT_TRUE(core.calls());
    EXPECT_EQ(core.state().calls(), core.calls());
    EXPECT_FALSE(core.state().callInProgress());
    core.start();
    ASSERT_TRUE(waitUntil([&] { return core.state().ready(); }));
    runTask(core.state().dispose());
}

}  // namespace
