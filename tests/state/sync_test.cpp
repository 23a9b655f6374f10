/*
 * Feeds prepared /api/sync answers to an AppState and checks what it holds afterwards. A case
 * signs in, builds pages as JSON, queues them with script(), runs state->sync() to its end and
 * reads back messages, contacts, id sets, the cursor and the syncing flag. The cursor ties the
 * steps together: it goes out as "since" with a request, and an applied page can move it forward,
 * so the failure cases check where it stands. A table of merge cases runs two syncs and compares
 * the merged state. The last test leaves the service aside and checks how LoopSlice shares the
 * event loop with timers.
 */
#include "signed_in_fixture.h"
#include "records.h"
#include "stalled_store.h"

#include "api/api_exception.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "state/app_state_logging.h"
#include "state/loop_slice.h"
#include "state/media_loads.h"

#include <QTimer>

#include <functional>
#include <thread>

namespace {

class Sync : public SignedInTest {};

TEST_F(Sync, AppliesEveryPageAndKeepsTheHighestCursor) {
    signIn();
    const qint64 before = state->cursor();
    // The true flag announces a further page, so one sync() makes two requests. With a cursor of 0
    // before, it asks since 0, then since 10, gets a page whose cursor is 5, and must end at 10.
    Json first = page(before + 10, true);
    first["conversations"] = Json::array({conversationJson(11, userId, userId + 1)});
    first["messages"] = Json::array({messageJson(1, 11, "un"), messageJson(2, 11, "deux")});
    Json second = page(before + 5);  // a lower cursor never takes the cursor back
    second["messages"] = Json::array({messageJson(3, 11, "trois")});
    script({first, second});

    runTask(state->sync());

    EXPECT_EQ(sinceAsked, (QStringList{QString::number(before), QString::number(before + 10)}));
    EXPECT_EQ(idsIn(11), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(state->cursor(), before + 10);
    EXPECT_FALSE(state->syncing());
}

TEST_F(Sync, AFailedPageKeepsWhatWasAppliedAndTheLastCompleteCursor) {
    signIn();
    Json first = page(20, true);
    first["conversations"] = Json::array({conversationJson(11, userId, userId + 1)});
    first["messages"] = Json::array({messageJson(1, 11, "un")});
    script({first});  // the second page fails with 500

    // The failure reaches the caller, but page one is not rolled back: its message and its cursor
    // 20 stay, so a later sync can go on from there. The syncing flag must drop on this path too,
    // or later calls would take a sync to be still running and return at once.
    EXPECT_THROW(runTask(state->sync()), ApiException);
    EXPECT_EQ(idsIn(11), QList<qint64>{1});
    EXPECT_EQ(state->cursor(), 20);
    EXPECT_FALSE(state->syncing());

    // An answer without a required part fails too.
    Json broken = page(30);
    broken.erase("contacts");
    script({broken});
    EXPECT_ANY_THROW(runTask(state->sync()));
    EXPECT_EQ(state->cursor(), 20);
}

// A record that does not read stops its page where it stands: the records
// before it are applied in order, the ones after it and the page's contacts
// are not, and the cursor stays.
TEST_F(Sync, AnUnreadableRecordStopsThePageAfterTheRecordsBeforeIt) {
    signIn();
    Json first = page(20);
    first["conversations"] = Json::array({conversationJson(11, userId, userId + 1)});
    // Bob is the contact the broken pages must leave in place; they carry carol instead, so the
    // name tells which list was applied.
    first["contacts"] = Json::array({Json{{"id", userId + 1}, {"username", "bob"}}});
    script({first});
    runTask(state->sync());

    Json broken = page(40);
    // An id that is text where a number belongs makes the record unreadable. It stands second,
    // behind a valid conversation, so the page fails before its messages are reached.
    broken["conversations"] = Json::array({conversationJson(11, userId, userId + 1), Json{{"id", "douze"}}});
    broken["messages"] = Json::array(
        {messageJson(1, 11, "un"), messageJson(2, 11, "deux"), Json{{"id", "trois"}}, messageJson(4, 11, "quatre")});
    broken["contacts"] = Json::array({Json{{"id", userId + 2}, {"username", "carol"}}});
    script({broken});
    EXPECT_THROW(runTask(state->sync()), FormatException);
    EXPECT_TRUE(idsIn(11).isEmpty());  // the second conversation stopped the page before its messages

    // With the conversations readable again, the failure moves to the third message: 1 and 2 land,
    // 4 does not. Bob is still there because contacts come after the messages.
    broken["conversations"] = Json::array({conversationJson(11, userId, userId + 1)});
    script({broken});
    EXPECT_THROW(runTask(state->sync()), FormatException);
    EXPECT_EQ(idsIn(11), (QList<qint64>{1, 2}));
    ASSERT_EQ(state->contacts().size(), 1u);
    EXPECT_EQ(state->contacts().begin()->second.username, QStringLiteral("bob"));
    EXPECT_EQ(state->cursor(), 20);
    EXPECT_FALSE(state->syncing());
}

// A page applied in slices: the loop runs between them (a timer samples what
// it sees), and the page ends whole; a sign-out between two slices stops the rest.
TEST_F(Sync, APageLandsInSlicesThatLetTheLoopRunBetweenThem) {
    // A zero budget is spent as soon as a slice begins, so the page gives way to the loop at every
    // chance. The option is set before restart(), so that the state which signs in is built with
    // it.
    stateOptions.loopSlice = Clock::Duration::zero();
    restart();
    signIn();
    Json first = page(40);
    first["conversations"] = Json::array({conversationJson(11, userId, userId + 1)});
    first["messages"] = Json::array({messageJson(1, 11, "un"), messageJson(2, 11, "deux"), messageJson(3, 11, "trois")});
    script({first});
    QList<qsizetype> seen;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { seen.append(idsIn(11).size()); });
    // A timer with interval 0 fires on each pass of the event loop, so it takes a sample whenever
    // the sync lets the loop run.
    sampler.start(0);

    runTask(state->sync());

    sampler.stop();
    // Sizes 1 and 2 can be seen only while the page is half applied. A 0 or a 3 would prove
    // nothing, as they also occur before and after the page.
    EXPECT_TRUE(seen.contains(1) || seen.contains(2)) << "the loop never ran inside the page";
    EXPECT_EQ(idsIn(11), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(state->cursor(), 40);
    EXPECT_FALSE(state->syncing());

    // The session ends as the page lands: nothing more of it is applied.
    Json second = page(50);
    second["messages"] = Json::array({messageJson(4, 11, "quatre"), messageJson(5, 11, "cinq")});
    script({second});
    bool ending = false;
    bool sawFive = false;
    // This adds a second slot; the first stays connected and goes on filling seen, which is not
    // read again.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        sawFive = sawFive || idsIn(11).contains(5);
        // The ending flag makes the sign-out start once, though the timer may fire again while
        // message 4 is still listed. It runs detached because a timer slot cannot wait for it.
        if (!ending && idsIn(11).contains(4)) {
            ending = true;
            runDetached(state->_clearSession(), lcState(), "session: ");
        }
    });
    sampler.start(0);
    runTask(state->sync());
    // The sign-out is not awaited by anyone, so it may end after sync() returns; both the login
    // and the token must be gone before the checks.
    ASSERT_TRUE(waitUntil([this] { return !state->loggedIn() && !state->api().token; }));
    sampler.stop();
    // Without this check sawFive could be false merely because the timer never fired inside the
    // page.
    EXPECT_TRUE(ending);
    EXPECT_FALSE(sawFive);
}

TEST_F(Sync, ASyncAskedForDuringOneRunsOnceMoreWhenItEnds) {
    signIn();
    script({page(7), page(9)});
    // The delay keeps the first request open long enough for the two later calls to find a sync in
    // progress.
    service.delayNext("GET", QStringLiteral("/api/sync"), std::chrono::milliseconds(200));
    runDetached(state->sync(), lcState(), "sync: ");
    // The task runs up to its first wait before runDetached() returns, so the flag is already set
    // here.
    EXPECT_TRUE(state->syncing());
    runTask(state->sync());  // returns at once
    runTask(state->sync());  // asks for the same one more run
    EXPECT_TRUE(state->syncing());
    ASSERT_TRUE(waitUntil([this] { return !state->syncing(); }));
    // Three calls lead to two requests: the calls made during the first sync share a single
    // further run. That run starts from the cursor the first one reached, 7, and takes the page
    // with cursor 9.
    ASSERT_EQ(sinceAsked.size(), 2);
    EXPECT_EQ(sinceAsked.back(), "7");
    EXPECT_EQ(state->cursor(), 9);
}

TEST_F(Sync, MessagesSyncedWhileAFlushWritesSurviveAKillBeforeTheNextSave) {
    // The service holds the messages of conversation 11 and answers those above "since".
    const auto held = std::make_shared<Json>(Json::array());
    service.route("GET", QStringLiteral("/api/sync"), [held](const ServiceRequest &request) {
        // The answer depends on "since" alone: with 1 to 8 held and since 3 it carries 4 to 8 and
        // cursor 8, and with since 8 it is empty and leaves the cursor at 8. The last match sets
        // the cursor, so held must stay in ascending id order.
        const qint64 since = request.queryValue(QStringLiteral("since")).toLongLong();
        Json answer = page(since);
        for (const Json &message : *held)
            if (message["id"].get<qint64>() > since) {
                answer["messages"].push_back(message);
                answer["cursor"] = message["id"];
            }
        return ServiceResponse::json(200, answer);
    });
    for (qint64 id = 1; id <= 3; ++id)
        held->push_back(messageJson(id, 11, "avant"));
    signIn();
    ASSERT_EQ(idsIn(11), (QList<qint64>{1, 2, 3}));
    // The flush below needs unsaved changes to write, or there would be nothing to hold up.
    ASSERT_TRUE(state->savePending());

    for (qint64 id = 4; id <= 8; ++id)
        held->push_back(messageJson(id, 11, "pendant"));
    int flushes = 0;
    QObject::connect(state.get(), &AppState::flushed, [&flushes] { ++flushes; });
    {
        StalledStore stall(*state, folder());
        ASSERT_TRUE(stall.made());
        // The order matters: the flush starts with messages 1 to 3, then the sync adds 4 to 8 and
        // moves the cursor to 8 in memory. If the flush saved cursor 8 beside messages 1 to 3, the
        // next start would ask since 8 and never receive 4 to 8.
        state->detach(state->flushNow(), "flush: ");  // takes conversation 11 as it is now
        runTask(state->sync());                       // applied while the flush waits for the disk
        ASSERT_EQ(state->cursor(), 8);
        stall.release();
        ASSERT_TRUE(waitUntil([&flushes] { return flushes == 1; }));
    }
    // Killed before the next save: the store as that flush left it.
    const KilledStore killed(folder());
    // The copy of the store is taken before the orderly shutdown and put back after the state is
    // gone, so nothing written by dispose() can help the test pass.
    runTask(state->dispose());
    state.reset();
    killed.restore();

    restart();
    signInSettled();
    // Messages 4 to 8 may come from the store or from a new request, so the check waits for the
    // full list and does not care about the source.
    EXPECT_TRUE(waitUntil([this] { return idsIn(11) == QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}; })) << idsIn(11).size();
}

TEST_F(Sync, APurgedFilesLocalCopyIsPinnedAndOutlivesClearingTheMedia) {
    signIn();
    // Both images are cached alike, but the page names just 70 as purged. Image 71 is the
    // counterpart that shows clearLocalMedia() really deletes.
    runTask(state->db()->writeImage(mediaEntry(70), "the only copy"));
    runTask(state->db()->writeImage(mediaEntry(71), "also on the service"));
    Json answer = page(5);
    answer["purged_file_ids"] = Json::array({70});
    script({answer});
    runTask(state->sync());
    runTask(state->clearLocalMedia());
    EXPECT_TRUE(state->db()->isCached(mediaEntry(70)));
    EXPECT_FALSE(state->db()->isCached(mediaEntry(71)));

    // Pinned again by a start from the saved account.
    runTask(state->flushNow());
    // The flush comes first because the restarted state learns from the store which files were
    // purged; no new page names 70 again.
    restart();
    signInSettled();
    runTask(state->clearLocalMedia());
    EXPECT_TRUE(state->db()->isCached(mediaEntry(70)));
}

// A first page that sets up a known state, then a second sync whose page is
// the case's; the check reads the state.
struct MergeCase {
    const char *name;
    // Edits the second page in place before it is queued; me is the signed-in user's id, which the
    // table cannot know in advance. The check runs after both syncs.
    std::function<void(Json &page, qint64 me)> second;
    std::function<void(const AppState &state)> check;
};

// GoogleTest finds this function through the namespace of MergeCase, so it has to stay in the same
// one; otherwise a failing case would be shown as raw bytes.
void PrintTo(const MergeCase &c, std::ostream *out) { *out << c.name; }

class SyncMerge : public SignedInTest, public testing::WithParamInterface<MergeCase> {};

TEST_P(SyncMerge, AppliesTheAnswer) {
    signIn();
    // Neither page announces a further one, so each sync() takes exactly one. The first leaves
    // messages 1 and 2 in conversation 11, which is muted, and message 3 in conversation 12, which
    // is archived, favorite and kept; the checks count on these values.
    Json first = page(100);
    first["conversations"] = Json::array({conversationJson(11, userId, userId + 1), conversationJson(12, userId, userId + 2)});
    first["messages"] = Json::array({messageJson(1, 11, "un"), messageJson(2, 11, "deux"), messageJson(3, 12, "trois")});
    first["contacts"] = Json::array({Json{{"id", userId + 1}, {"username", "bob"}, {"display_name", "Bob"}}});
    first["blocked_user_ids"] = Json::array({40});
    first["mutes"] = Json{{"11", "2030-01-01T00:00:00Z"}};
    first["archived_ids"] = Json::array({12});
    first["favorite_ids"] = Json::array({12});
    first["kept_ids"] = Json::array({12});
    Json second = page(101);
    GetParam().second(second, userId);
    script({first, second});
    runTask(state->sync());
    runTask(state->sync());
    GetParam().check(*state);
}

// The checks are plain lambdas outside the fixture, so they read the ids from the state they are
// given.
QList<qint64> idsOf(const AppState &state, qint64 conversationId) {
    QList<qint64> ids;
    for (const Message &m : state.messages(conversationId))
        ids.append(m.id);
    return ids;
}

Json withSeq(Json message, qint64 seq, const char *text) {
    message["seq"] = seq;
    message["text"] = text;
    return message;
}

// The seq equals the id unless withSeq() changes it, so message 2 starts at seq 2 and an edit
// needs a higher one to win.
Json plainMessage(qint64 id, qint64 conversationId, const char *text) {
    return Json{{"id", id},      {"conversation_id", conversationId}, {"sender_id", 2}, {"kind", "text"}, {"text", text},
                {"created_at", "2026-03-01T08:00:00.000Z"}, {"seq", id}};
}

const MergeCase mergeCases[] = {
    {"an edit with a higher seq replaces the text",
     [](Json &p, qint64) { p["messages"] = Json::array({withSeq(plainMessage(2, 11, ""), 9, "modifié")}); },
     [](const AppState &s) { EXPECT_EQ(s.messages(11)[1].text, QStringLiteral("modifié")); }},
    {"an older seq is ignored",
     [](Json &p, qint64) {
         // Both versions travel in one page with the older one last: seq 9 is applied, then seq 4
         // must lose although it arrives later.
         p["messages"] = Json::array({withSeq(plainMessage(2, 11, ""), 9, "neuf"), withSeq(plainMessage(2, 11, ""), 4, "vieux")});
     },
     [](const AppState &s) { EXPECT_EQ(s.messages(11)[1].text, QStringLiteral("neuf")); }},
    {"a deletion replaces the message",
     [](Json &p, qint64) {
         // A deleted message keeps its place, here index 1, and is marked as deleted, unlike a
         // hidden one, which leaves the list.
         Json deleted = withSeq(plainMessage(2, 11, ""), 9, "");
         deleted["deleted_at"] = "2026-03-10T11:00:00Z";
         p["messages"] = Json::array({deleted});
     },
     [](const AppState &s) { EXPECT_TRUE(s.messages(11)[1].isDeleted()); }},
    {"an expired message is not stored",
     [](Json &p, qint64) {
         Json expired = plainMessage(4, 11, "parti");
         expired["expires_at"] = "2026-03-10T11:59:59Z";
         p["messages"] = Json::array({expired});
     },
     [](const AppState &s) { EXPECT_EQ(idsOf(s, 11), (QList<qint64>{1, 2})); }},
    {"out-of-order messages are sorted by id",
     [](Json &p, qint64) { p["messages"] = Json::array({plainMessage(9, 11, "9"), plainMessage(5, 11, "5")}); },
     [](const AppState &s) { EXPECT_EQ(idsOf(s, 11), (QList<qint64>{1, 2, 5, 9})); }},
    {"hidden ids leave the lists",
     [](Json &p, qint64) { p["hidden_ids"] = Json::array({2, 3}); },
     [](const AppState &s) {
         // One list of hidden ids reaches across conversations: 2 belongs to 11 and 3 to 12.
         EXPECT_EQ(idsOf(s, 11), QList<qint64>{1});
         EXPECT_TRUE(s.messages(12).isEmpty());
     }},
    {"purged file ids accumulate",
     [](Json &p, qint64) { p["purged_file_ids"] = Json::array({70, 71}); },
     [](const AppState &s) { EXPECT_EQ(s.purgedFileIds(), (IdSet{70, 71})); }},
    {"a cleared conversation loses the messages up to the mark",
     [](Json &p, qint64 me) {
         Json conversation = conversationJson(11, me, me + 1);
         // The mark is inclusive: with 1 as the mark, message 1 goes and message 2 stays.
         conversation["members"][0]["cleared_message_id"] = 1;
         p["conversations"] = Json::array({conversation});
     },
     [](const AppState &s) { EXPECT_EQ(idsOf(s, 11), QList<qint64>{2}); }},
    {"a conversation known before and not listed is forgotten with its lists",
     [](Json &p, qint64) { p["conversation_ids"] = Json::array({11}); },
     [](const AppState &s) {
         EXPECT_EQ(s.conversations().count(12), 0u);
         EXPECT_TRUE(s.messages(12).isEmpty());
         EXPECT_TRUE(s.archivedIds().empty());
         EXPECT_TRUE(s.favoriteIds().empty());
         EXPECT_TRUE(s.keptIds().empty());
         EXPECT_EQ(s.conversations().count(11), 1u);
     }},
    {"a conversation arriving in the same page is kept though not listed",
     [](Json &p, qint64 me) {
         p["conversations"] = Json::array({conversationJson(13, me, me + 3)});
         p["conversation_ids"] = Json::array({11, 12});
     },
     [](const AppState &s) { EXPECT_EQ(s.conversations().count(13), 1u); }},
    {"absent optional lists stay, absent blocks empty",
     [](Json &, qint64) {},
     [](const AppState &s) {
         // A page without mutes or archived ids changes neither, but one without blocked ids
         // unblocks user 40 from the first page.
         EXPECT_EQ(s.mutedUntil().count(11), 1u);
         EXPECT_EQ(s.archivedIds(), IdSet{12});
         EXPECT_TRUE(s.blocked().empty());
     }},
    {"contacts are replaced on every page",
     [](Json &p, qint64 me) { p["contacts"] = Json::array({Json{{"id", me + 2}, {"username", "carol"}}}); },
     [](const AppState &s) {
         ASSERT_EQ(s.contacts().size(), 1u);
         EXPECT_EQ(s.contacts().begin()->second.username, QStringLiteral("carol"));
     }},
};

// Cases are numbered by their place in the table, so one inserted in the middle shifts the test
// names after it.
INSTANTIATE_TEST_SUITE_P(Pages, SyncMerge, testing::ValuesIn(mergeCases));

// Work in slices goes on at once while the budget lasts; once it is spent
// (or a new turn is asked for), it goes on at a later turn of the loop, and
// between two such turns the timers that fell due run.
TEST(LoopSlice, GoesOnAtOnceWithinItsBudgetAndLetsDueTimersRunBetweenSlices) {
    // Two clocks are at work: the budget is measured on the fake clock, which moves by advance(),
    // while the QTimer runs on real time, hence the real sleep further down.
    FakeClock clock;
    LoopSlice slice(clock, std::chrono::milliseconds(4));
    QStringList order;
    QTimer due;
    due.setSingleShot(true);
    due.setTimerType(Qt::PreciseTimer);
    QObject::connect(&due, &QTimer::timeout, [&] { order.append(QStringLiteral("timer")); });
    // What the coroutine uses comes in as parameters, because those are kept in its frame;
    // captures would live in the lambda object instead.
    const auto work = [](LoopSlice &slice, FakeClock &clock, QStringList &order, QTimer &due) -> QCoro::Task<> {
        co_await slice.next();
        order.append(QStringLiteral("first"));
        clock.advance(std::chrono::milliseconds(3));
        co_await slice.next();
        order.append(QStringLiteral("within"));
        // This brings the slice to 3 + 1 = 4 ms, exactly the budget, which already counts as
        // spent.
        clock.advance(std::chrono::milliseconds(1));
        due.start(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        co_await slice.next();
        order.append(QStringLiteral("spent"));
        // The clock has not moved since the new turn began, so this goes on at once.
        co_await slice.next();
        order.append(QStringLiteral("new budget"));
        clock.advance(std::chrono::milliseconds(4));
        co_await slice.next();
        order.append(QStringLiteral("spent again"));
        // A new turn asked for with the budget unspent.
        co_await slice.nextTurn();
        order.append(QStringLiteral("next turn"));
    };
    // The task starts at the call and runs to its first real wait, the next() after the fourth
    // millisecond, so two entries exist before the loop has run at all.
    QCoro::Task<> task = work(slice, clock, order, due);
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("within")}));
    // Between the slices, the loop ran: the new turn too waits for one.
    QCoreApplication::processEvents();
    // Just the first three entries are compared, since it is left open whether the timer has fired
    // by now.
    EXPECT_EQ(order.mid(0, 3), (QStringList{QStringLiteral("first"), QStringLiteral("within"), QStringLiteral("spent")}));
    EXPECT_FALSE(order.contains(QStringLiteral("next turn")));
    runTask(std::move(task));
    // The timer has to land before "spent again", the next turn of the loop; a slice that resumed
    // without letting timers run would put it later.
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("within"), QStringLiteral("spent"),
                                  QStringLiteral("new budget"), QStringLiteral("timer"),
                                  QStringLiteral("spent again"), QStringLiteral("next turn")}));
}

}  // namespace
