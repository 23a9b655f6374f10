// Chat locks and the app lock against the loopback service, on virtual time.
#include "signed_in_fixture.h"

#include "crypto/chat_lock_code.h"
#include "lock_code_rounds.h"
#include "lock_routes.h"
#include "platform/external_activity.h"

#include <QTimer>

namespace {

// The options are filled in before restart() because a state takes them when it is made. The
// activity shares the fixture's clock, so clock.advance() moves lock waits, time away and the
// period after a system dialog together, and no test has to sleep for them.
class Locks : public SignedInTest {
protected:
    Locks() {
        stateOptions.externalActivity = &activity;
        stateOptions.lockCodeRounds = testLockCodeRounds;
        restart();
    }

    ExternalActivity activity{clock};
};

// setLocked() asks the service and the state then holds the answer, both in memory and in the
// preferences. isLocked() tells whether the conversation is on the list. isSealed() also depends
// on whether the locks are open, so openLocks() changes the second and leaves the first.
TEST_F(Locks, LockingAConversationAppliesTheServicesRecord) {
    signIn();
    const qint64 peer = service.createUser(QStringLiteral("bruno"));
    const qint64 id = service.conversations().create(QStringLiteral("direct"), {userId, peer});

    runTask(state->setLocked(id, true));
    EXPECT_TRUE(state->isLocked(id));
    EXPECT_TRUE(state->isSealed(id));
    EXPECT_EQ(prefs->getStringList(QStringLiteral("locked_conversations")), QStringList{QString::number(id)});
    EXPECT_FALSE(state->hasLockCode());
    // The list alone makes this true: a locked conversation counts even though no code has been
    // set.
    EXPECT_TRUE(state->locksAnything());

    state->openLocks();
    EXPECT_TRUE(state->isLocked(id));
    EXPECT_FALSE(state->isSealed(id));

    runTask(state->setLocked(id, false));
    EXPECT_FALSE(state->isLocked(id));
    EXPECT_TRUE(prefs->getStringList(QStringLiteral("locked_conversations"))->isEmpty());

    // Not a member: the service refuses and nothing changes.
    const qint64 other = service.conversations().create(QStringLiteral("direct"), {peer, service.createUser("carla")});
    EXPECT_THROW(runTask(state->setLocked(other, true)), ApiException);
    EXPECT_FALSE(state->isLocked(other));
}

// The first record sets a code, so the second one proves that a record without a verifier takes
// away the code held before. The empty, numeric and null ones must then not be taken for a code,
// nor stop the rest of the record from being applied: conversation 4 stays locked throughout.
TEST_F(Locks, ARecordWithoutAUsableVerifierLeavesNoCode) {
    signIn();
    const struct {
        Json record;
        bool code;
    } cases[] = {
        {Json{{"conversation_ids", Json::array({4})}, {"verifier", "pbkdf2-sha256$1$a$b"}}, true},
        {Json{{"conversation_ids", Json::array({4})}}, false},
        {Json{{"conversation_ids", Json::array({4})}, {"verifier", ""}}, false},
        {Json{{"conversation_ids", Json::array({4})}, {"verifier", 12}}, false},
        {Json{{"conversation_ids", Json::array({4})}, {"verifier", nullptr}}, false},
    };
    for (const auto &[record, code] : cases) {
        deliver(QStringLiteral("locks"), record);
        EXPECT_EQ(state->hasLockCode(), code) << record.dump();
        EXPECT_TRUE(state->isLocked(4));
    }
    // A null record stands for no locks at all, so the conversation listed by the records above is
    // dropped.
    state->_setLocks(Json());
    EXPECT_FALSE(state->isLocked(4));
}

// Wrong codes are counted in the preferences, and from the fifth one on each starts a wait. A
// right code outside a wait clears the count, so the later part of the test starts again from
// zero.
TEST_F(Locks, TheSecretCodeIsCheckedWithGrowingWaits) {
    signIn();
    runTask(state->setLockCode(QStringLiteral("2468")));
    ASSERT_TRUE(state->hasLockCode());
    const QString verifier = accountLocks(service).locks[userId].verifier;
    EXPECT_FALSE(verifier.contains(QStringLiteral("2468")));
    // Fields are separated by $ and the rounds are the second: section 1 of "pbkdf2-sha256$1$a$b"
    // is "1".
    EXPECT_EQ(verifier.section(u'$', 1, 1), QString::number(testLockCodeRounds)) << "the rounds the state was given";

    // Four wrong codes: no wait.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(runTask(state->checkLockCode(QStringLiteral("1111"))));
    EXPECT_EQ(state->lockCodeWait(), Clock::Duration::zero());
    // The right code clears the count.
    EXPECT_TRUE(runTask(state->checkLockCode(QStringLiteral("2468"))));
    EXPECT_FALSE(prefs->getInt(QStringLiteral("lock_code_failures")));

    const std::chrono::seconds waits[] = {std::chrono::seconds(30), std::chrono::seconds(60), std::chrono::seconds(300),
                                          std::chrono::seconds(900), std::chrono::seconds(3600),
                                          std::chrono::seconds(3600)};
    // Four free failures again, so the first pass of the next loop makes the fifth. Failures 5 to
    // 10 then give 30, 60, 300, 900, 3600 and 3600 seconds: the wait stops growing at an hour.
    for (int i = 0; i < 4; ++i)
        runTask(state->checkLockCode(QStringLiteral("1111")));
    for (const auto wait : waits) {
        EXPECT_FALSE(runTask(state->checkLockCode(QStringLiteral("1111"))));
        EXPECT_EQ(state->lockCodeWait(), wait);
        // During the wait even the right code is refused and not counted.
        const auto failures = prefs->getInt(QStringLiteral("lock_code_failures"));
        EXPECT_FALSE(runTask(state->checkLockCode(QStringLiteral("2468"))));
        EXPECT_EQ(prefs->getInt(QStringLiteral("lock_code_failures")), failures);
        // Moves exactly to the end of the wait. The next code must be compared again at that very
        // moment, otherwise it would not be counted and the following wait would not be the next
        // in the table.
        clock.advance(wait);
    }

    // A wait survives a restart.
    EXPECT_FALSE(runTask(state->checkLockCode(QStringLiteral("1111"))));
    restart();
    signIn();
    // The clock has not moved since the wrong code, so the whole hour is still due. It can only
    // come from what was stored, as the state is a new one.
    EXPECT_EQ(state->lockCodeWait(), std::chrono::seconds(3600));
    clock.advance(std::chrono::seconds(3600));
    EXPECT_TRUE(runTask(state->checkLockCode(QStringLiteral("2468"))));
    EXPECT_FALSE(prefs->getInt(QStringLiteral("lock_code_wait_until")));
}

// The comparison takes seconds with the verifier's own rounds: the event loop
// keeps running meanwhile.
TEST_F(Locks, TheCheckRunsOffTheEventLoop) {
    signIn();
    // The rounds are replaced in the finished verifier, since a check has to use the rounds
    // written there and not those the state was given for new codes. That makes this one
    // comparison slow while the other tests stay quick.
    QStringList parts = ChatLockCode::verifier(QStringLiteral("2468")).split(u'$');
    parts[1] = QStringLiteral("1000000");
    deliver(QStringLiteral("locks"), Json{{"conversation_ids", Json::array()}, {"verifier", parts.join(u'$').toStdString()}});

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    EXPECT_FALSE(runTask(state->checkLockCode(QStringLiteral("1357"))));
    // More than ten ticks of 10 ms need a loop that keeps turning during the comparison. A blocked
    // loop would not make up for the ticks it missed, because a QTimer does not queue them.
    EXPECT_GT(ticks, 10);
}

// Locks can exist with nothing to check a code against. Each code, the empty one included, must
// then be refused, since an absent verifier must not match an absent code.
TEST_F(Locks, WithoutAVerifierNoCodeOpensAnything) {
    signIn();
    deliver(QStringLiteral("locks"), Json{{"conversation_ids", Json::array({4})}});
    ASSERT_TRUE(state->locksAnything());
    EXPECT_FALSE(state->hasLockCode());
    for (const char *code : {"", "0000", "2468"})
        EXPECT_FALSE(runTask(state->checkLockCode(QString::fromLatin1(code))));
    // Nothing is counted: there was nothing to compare with.
    EXPECT_FALSE(prefs->getInt(QStringLiteral("lock_code_failures")));
    EXPECT_FALSE(state->locksOpen());
}

TEST_F(Locks, ThePasswordIsCheckedByASignInThatEndsAtOnce) {
    // The address is the account's before the session starts, so no answer of the start can bring back another.
    service.user(userId)["email"] = "alice@example.org";
    signIn();
    runTask(state->refreshMe());
    std::vector<QString> issued;
    // Stands in for the service's sign-in and keeps each token it hands out, so that the test can
    // tell the token of the check from the session's own.
    service.route(
        "POST", QStringLiteral("/api/auth/login"),
        [&](const ServiceRequest &request) {
            const Json body = request.json();
            if (body.value("email", "") != "alice@example.org" || body.value("password", "") != "correct horse")
                return ServiceResponse::error(401, QStringLiteral("invalid_credentials"));
            issued.push_back(service.createToken(userId));
            return ServiceResponse::json(200, Json{{"token", issued.back().toStdString()}, {"user", account()}});
        },
        LoopbackService::Access::open);
    QStringList endedWith;
    // Records whose session each sign-out ends, by the token in its header.
    service.route("POST", QStringLiteral("/api/auth/logout"), [&](const ServiceRequest &request) {
        endedWith << QString::fromLatin1(request.header("Authorization").value_or(QByteArray()));
        return ServiceResponse::json(200, Json::object());
    });

    // The 401 answer becomes a plain false here; it does not reach the caller as an exception.
    EXPECT_FALSE(runTask(state->checkPassword(QStringLiteral("wrong"))));
    EXPECT_TRUE(runTask(state->checkPassword(QStringLiteral("correct horse"))));
    // Two checks but one token: the wrong password was refused before any was issued. Index 0 is
    // read below, hence the ASSERT.
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(endedWith, QStringList{QStringLiteral("Bearer ") + issued[0]});
    // The state's own session is untouched.
    EXPECT_EQ(state->api().token, token);
    EXPECT_TRUE(state->loggedIn());
}

// The requirement and the code are kept apart: needsSecretCode() is true when a code is required
// and none exists. Setting a code only satisfies the requirement, which is why it shows again once
// the code is gone.
TEST_F(Locks, ASecretCodeIsRequiredUntilOneExists) {
    signIn();
    EXPECT_FALSE(state->needsSecretCode());
    runTask(state->_requireSecretCode());
    EXPECT_TRUE(state->needsSecretCode());
    runTask(state->setLockCode(QStringLiteral("2468")));
    EXPECT_FALSE(state->needsSecretCode());
    // A record without a code brings the requirement back.
    deliver(QStringLiteral("locks"), Json{{"conversation_ids", Json::array()}, {"verifier", ""}});
    EXPECT_TRUE(state->needsSecretCode());
}

TEST_F(Locks, TheAppLocksAfterTheDelayAway) {
    signIn();
    runTask(state->setAppLockDelay(60));
    runTask(state->setAppLock(true));
    // Turning it on does not lock.
    EXPECT_FALSE(state->appLocked());

    const struct {
        std::chrono::seconds away;
        bool locks;
    } cases[] = {{std::chrono::seconds(59), false}, {std::chrono::seconds(60), true}};
    // The delay is inclusive: 59 seconds away leaves the app open, 60 locks it. Unlocking at the
    // end of each pass gives the next one the same start.
    for (const auto &[away, locks] : cases) {
        state->onHide();
        clock.advance(away);
        state->onResume();
        EXPECT_EQ(state->appLocked(), locks) << away.count();
        state->unlockApp();
    }

    // Two hides without a return keep the time of the first.
    state->onHide();
    clock.advance(std::chrono::seconds(40));
    state->onHide();
    // 40 + 20 seconds make the full 60 since the first hide. Counted from the second hide it would
    // be 20, and the app would stay open.
    clock.advance(std::chrono::seconds(20));
    state->onResume();
    EXPECT_TRUE(state->appLocked());

    // A start with the app lock on begins locked.
    restart();
    EXPECT_TRUE(state->appLocked());
}

TEST_F(Locks, LeavingClosesTheLockedChatsUnlessASystemDialogRuns) {
    signIn();
    runTask(state->setAppLock(true));
    state->openLocks();

    // A file picker that the application opened: the window hides, nothing happens.
    auto picker = [&]() -> QCoro::Task<> {
        // Runs the hide inside the activity, as when a dialog covers the window. The lambda has a
        // name because a coroutine lambda reads its captures from the closure, which must live
        // until the coroutine has ended.
        co_await activity.run([&]() -> QCoro::Task<> {
            state->onHide();
            co_return;
        });
    };
    runTask(picker());
    EXPECT_TRUE(state->locksOpen());
    // The exemption lasts a little beyond the dialog, as the hide may be reported late. At 1999 ms
    // after its end a hide is still ignored; the 2 ms added below make 2001, and the hide counts.
    clock.advance(std::chrono::milliseconds(1999));
    state->onHide();
    EXPECT_TRUE(state->locksOpen());
    state->onResume();
    EXPECT_FALSE(state->appLocked());

    clock.advance(std::chrono::milliseconds(2));
    state->onHide();
    EXPECT_FALSE(state->locksOpen());
    state->onResume();
    // No delay was set in this test and the clock did not move between hide and return, so a hide
    // that counts locks the app at once.
    EXPECT_TRUE(state->appLocked());
}

TEST_F(Locks, SigningOutClosesEverything) {
    signIn();
    deliver(QStringLiteral("locks"), Json{{"conversation_ids", Json::array({4})}, {"verifier", "x$1$a$b"}});
    // Opened first, so that locksOpen() being false below is the work of the sign-out and not the
    // state it started in.
    state->openLocks();
    runTask(state->_clearSession());
    EXPECT_FALSE(state->locksOpen());
    EXPECT_FALSE(state->isLocked(4));
    EXPECT_FALSE(state->hasLockCode());
}

} // namespace
