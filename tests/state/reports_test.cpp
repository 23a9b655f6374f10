// Storage figures, the update check, the client report, reports and messages
// to the staff, and the assistant, against the loopback service.
#include "records.h"
#include "signed_in_fixture.h"

#include "api/network_http_client.h"
#include "api/realtime.h"
#include "app_update_routes.h"
#include "report_routes.h"

namespace {

class Reports : public SignedInTest {
protected:
    // Counts the requests to a path that used the given method. The comparison adds 1 or 0, so a
    // PUT and a GET to the same path are counted apart.
    std::size_t requestsTo(const QString &path, const QByteArray &method = "GET") const {
        std::size_t count = 0;
        for (const ServiceRequest &request : service.requestsTo(path))
            count += request.method == method;
        return count;
    }

    // Bound while the fixture is constructed, so the desk exists before a test signs in. It is a
    // reference: tests read and change the desk the service answers from.
    SupportDesk &desk = supportDesk(service);
};

TEST_F(Reports, ReportsAndMessagesReachTheStaff) {
    signIn();
    const Json report{{"kind", "message"}, {"message_id", 31}, {"reason", "spam"}, {"note", "ça suffit"}};
    runTask(state->sendReport(report));
    ASSERT_EQ(desk.reports.size(), 1u);
    // The service must keep the report unchanged, accented note included, and add just the
    // reporter's id. Comparing whole objects also catches a lost or an extra field.
    Json expected = report;
    expected["reporter_id"] = userId;
    EXPECT_EQ(desk.reports[0], expected);

    EXPECT_EQ(runTask(state->contactTeam(QStringLiteral("Aide"), QStringLiteral("Bonjour"))), u"S-1");
    EXPECT_EQ(desk.supportMessages.at(0).value("message", ""), "Bonjour");
    // Without "ref", the id answers, as text.
    service.failNext("POST", QStringLiteral("/api/support"), ServiceResponse::json(200, Json{{"id", 77}}));
    EXPECT_EQ(runTask(state->contactTeam(QStringLiteral("Aide"), QStringLiteral("Encore"))), u"77");

    // The service's refusal reaches the caller.
    EXPECT_THROW(runTask(state->contactTeam(QStringLiteral("Aide"), QString())), ApiException);
}

TEST_F(Reports, TheClientIsReportedOncePerToken) {
    signIn();
    // Signing in does not wait for the client report, so the test polls until the desk has an
    // entry for this user.
    ASSERT_TRUE(waitUntil([&] { return desk.clients.contains(userId); }));
    const Json client = desk.clients[userId];
    EXPECT_EQ(client.value("version", ""), PackageInfo::running().version.toStdString());
    EXPECT_EQ(client.value("build", 0), PackageInfo::running().build);
    EXPECT_TRUE(client.contains("model") && client.contains("os"));
    // The token is the one already reported at sign-in, so this call must send nothing and the
    // count stays at 1.
    runTask(state->_reportClient());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/me/client"), "PUT"), 1u);

    // Without a network, the next connection reports again.
    runTask(state->_clearSession());
    // A fresh token for the same user counts as not yet reported, which makes the next call send
    // again.
    state->api().token = service.createToken(userId);
    service.dropNext("PUT", QStringLiteral("/api/me/client"), -1);
    // This attempt is dropped and must not mark the token as reported. Otherwise the call after
    // clearFaults would stay silent and the count would stop short of 3: one at sign-in, at least
    // one dropped, one answered.
    runTask(state->_reportClient());
    service.clearFaults();
    runTask(state->_reportClient());
    // Clients are keyed by user id, so the second report replaces the first instead of adding an
    // entry.
    EXPECT_EQ(desk.clients.size(), 1u);
    EXPECT_GE(requestsTo(QStringLiteral("/api/me/client"), "PUT"), 3u);
}

TEST_F(Reports, StorageIsRefreshedTwoSecondsAfterTheLastChangeWithAPlan) {
    signIn();
    state->_scheduleStorage();
    // The account has no plan yet, so even the full delay leads to no request.
    clock.advance(AppState::storageDelay);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/me/storage")), 0u);

    service.user(userId)["plan"] = "pro";
    // The plan was changed on the service side; the state learns of it by reading the account
    // again.
    runTask(state->refreshMe());
    state->_scheduleStorage();
    clock.advance(std::chrono::milliseconds(1500));
    // The second call restarts the delay. At 1500 + 1999 = 3499 ms after the first call, but 1999
    // ms after the second, nothing may have been sent.
    state->_scheduleStorage();
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/me/storage")), 0u);
    clock.advance(std::chrono::milliseconds(1));
    // The last millisecond completes the 2000 ms. The request then travels over the loopback
    // connection in real time, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/api/me/storage")) == 1; }));
}

TEST_F(Reports, StorageFiguresNotifyWhenThePercentageChangesAndReloadOnANewQuota) {
    service.user(userId)["storage"] = Json{{"used_bytes", 100}, {"quota_bytes", 1000}};
    signIn();
    // 100 of 1000 bytes is 10 percent, the starting point for the steps below.
    ASSERT_EQ(state->storagePct(), 10);
    const std::size_t meReads = requestsTo(QStringLiteral("/api/me"));

    int before = notified;
    // Each call passes one figure and the other is kept. 105 of 1000 still shows as 10 percent, so
    // listeners are not notified; 500 of 1000 shows 50 and notifies once.
    state->_keepStorage(Json{{"used_bytes", 105}});
    EXPECT_EQ(notified, before);
    state->_keepStorage(Json{{"used_bytes", 500}});
    EXPECT_EQ(state->storagePct(), 50);
    EXPECT_EQ(notified, before + 1);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/me")), meReads);

    // The 500 used bytes remain from the previous call, so the new quota gives 500 / 2000 = 25
    // percent. A changed quota also causes one more read of the account, which a change in used
    // bytes did not.
    state->_keepStorage(Json{{"quota_bytes", 2000}});
    EXPECT_EQ(state->storagePct(), 25);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/api/me")) == meReads + 1; }));
}

TEST_F(Reports, FilesAreListedByKindAndDeleted) {
    signIn();
    desk.files[userId] = {Json{{"id", 1}, {"conversation_id", 4}, {"category", "image"}, {"size", 10},
                               {"created_at", "2026-01-01T00:00:00.000Z"}},
                          Json{{"id", 2}, {"conversation_id", 4}, {"category", "document"}, {"size", 20},
                               {"created_at", "2026-01-02T00:00:00.000Z"}}};
    // An empty kind means no filter: both files come back and the query has no "kind" item at all,
    // rather than an empty one.
    EXPECT_EQ(runTask(state->myFiles(QString(), 0, QStringLiteral("size"))).size(), 2);
    const ServiceRequest all = service.requestsTo(QStringLiteral("/api/me/storage/files")).back();
    EXPECT_FALSE(all.query.hasQueryItem(QStringLiteral("kind")));
    EXPECT_EQ(all.queryValue(QStringLiteral("limit")), u"100");
    const QList<StoredFile> images = runTask(state->myFiles(QStringLiteral("image"), 0, QStringLiteral("date")));
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].id, 1);

    runTask(state->deleteMyFiles({1}));
    EXPECT_EQ(desk.files[userId].size(), 1u);
    // The deleted id is remembered by the state as well as removed at the service.
    EXPECT_TRUE(state->purgedFileIds().contains(1));
}

TEST_F(Reports, StorageByChatCountsCachedMediaAndTheStoredEntry) {
    signIn();
    Json first = page(60);
    // Three conversations cover three cases: 11 has a message with attachments, 12 has no message,
    // and 13 has a plain text. 12 must not get a row.
    first["conversations"] = Json::array(
        {conversationJson(11, userId, userId + 1), conversationJson(12, userId, userId + 2),
         conversationJson(13, userId, userId + 3)});
    Json withFile = messageJson(1, 11, "photo");
    withFile["attachments"] = Json::array({Json{{"id", 70}, {"key", "AAAA"}}, Json{{"id", 71}, {"key", "AAAA"}}});
    first["messages"] = Json::array({withFile, messageJson(2, 13, "text")});
    script({first});
    runTask(state->sync());
    // The synced messages are flushed before the figures are read, because the messages column
    // measures the stored entry.
    runTask(state->flushNow());
    // Both images belong to attachment 70, under the prefixes "a" and "p". Together they give 4000
    // + 1000 = 5000 bytes, yet the attachment is counted once. The size check is a lower bound,
    // not an exact figure.
    runTask(state->db()->writeImage(QStringLiteral("a70"), QByteArray(4000, 'x')));
    runTask(state->db()->writeImage(QStringLiteral("p70"), QByteArray(1000, 'y')));

    const QList<AppState::ChatStorage> rows = state->storageByChat();
    ASSERT_EQ(rows.size(), 2) << "a conversation that takes nothing is left out";
    EXPECT_EQ(rows[0].conversationId, 11);
    EXPECT_EQ(rows[0].count, 1) << "attachment 71 has no cached bytes";
    EXPECT_GE(rows[0].files, 5000);
    EXPECT_GT(rows[0].messages, 0);
    EXPECT_EQ(rows[1].conversationId, 13);
    EXPECT_EQ(rows[1].count, 0);
    EXPECT_EQ(rows[1].files, 0);
    EXPECT_GT(rows[1].messages, 0);
}

TEST_F(Reports, UpdatesAreCheckedAtMostHourly) {
    NetworkHttpClient downloads;
    QTemporaryDir packages;
    // The running build is 87, so the offered build 88 counts as an update.
    UpdateService updates(downloads, packages.path(), PackageInfo{QStringLiteral("2.3.2"), 87});
    // The option is set before restart() so that the restarted state is built with this update
    // service.
    stateOptions.updates = &updates;
    restart();
    const auto checks = [&] { return requestsTo(QStringLiteral("/api/app/linux")); };
    appUpdateOffer(service).document = Json{{"build", 88}, {"version", "2.4.0"}, {"url", "/downloads/q.deb"}};

    state->checkForUpdate();
    ASSERT_TRUE(waitUntil([&] { return state->update().has_value(); }));
    EXPECT_EQ(state->update()->build, 88);
    // Resuming right away and again after 59 minutes falls within the hour, so the first check
    // remains the sole request. One more minute completes the 60 and lets the next check through.
    state->onResume();
    clock.advance(std::chrono::minutes(59));
    state->onResume();
    EXPECT_EQ(checks(), 1u);

    // The same build again changes nothing; none clears it.
    clock.advance(std::chrono::minutes(1));
    appUpdateOffer(service).document = Json{{"build", 88}, {"version", "2.4.0-b"}, {"url", "/downloads/q.deb"}};
    state->checkForUpdate();
    ASSERT_TRUE(waitUntil([&] { return checks() == 2; }));
    // The wait above ends when the request is seen, which can be before its answer is handled.
    // Events run a little longer so that a wrong change would have time to show.
    runEventsFor(std::chrono::milliseconds(100));
    // Offers are compared by build number: 88 is already known, so its new version text "2.4.0-b"
    // is not taken over.
    EXPECT_EQ(state->update()->version, u"2.4.0");
    appUpdateOffer(service).document.reset();
    clock.advance(AppState::updateInterval);
    state->checkForUpdate();
    ASSERT_TRUE(waitUntil([&] { return !state->update(); }));
}

TEST_F(Reports, TheFooterAndUploadLimitComeFromTheService) {
    signIn();
    service.route(
        "GET", QStringLiteral("/api/about"),
        [](const ServiceRequest &) {
            // The text has spaces around it and the limit has a fraction, to show that the footer
            // is trimmed and that 25.7 is cut to 25 whole megabytes, 26214400 bytes.
            return ServiceResponse::json(200, Json{{"copyright", "  © 2026 Velmora  "}, {"max_upload_mb", 25.7}});
        },
        LoopbackService::Access::open);
    runTask(state->_loadFooter());
    EXPECT_EQ(state->footerText(), u"© 2026 Velmora");
    EXPECT_EQ(state->maxUploadBytes(), 25 * 1048576);
    // A failed reload must leave the earlier limit in place rather than fall back to a default.
    service.failNext("GET", QStringLiteral("/api/about"), ServiceResponse::error(500, QStringLiteral("internal")));
    runTask(state->_loadFooter());
    EXPECT_EQ(state->maxUploadBytes(), 25 * 1048576);
}

class Assistant : public Reports {
protected:
    // The flags are set before signing in, so that the account read at sign-in already carries
    // them.
    void allow() {
        service.user(userId)["assistant"] = Json{{"available", true}, {"allowed", true}};
        signIn();
    }
    // A turn with a question, an answer and no error, numbered so that tests can tell which turns
    // were kept or sent.
    static AssistantTurn answered(int i) {
        AssistantTurn turn;
        turn.question = QStringLiteral("q%1").arg(i);
        turn.answer = QStringLiteral("a%1").arg(i);
        turn.topic = QStringLiteral("t");
        return turn;
    }
};

TEST_F(Assistant, AQuestionCarriesTheLastFourAnsweredTurns) {
    allow();
    for (int i = 1; i <= 5; ++i)
        state->addAssistantTurn(answered(i));
    // The sixth turn has an answer text too, so its error alone must keep it out of the context
    // sent.
    AssistantTurn failed = answered(6);
    failed.error = QStringLiteral("assistant_unavailable");
    state->addAssistantTurn(failed);

    runTask(state->askAssistant(QStringLiteral("Comment ?")));
    ASSERT_EQ(desk.assistantQuestions.size(), 1u);
    const Json &asked = desk.assistantQuestions[0];
    EXPECT_EQ(asked.value("question", ""), "Comment ?");
    // Of the answered turns 1 to 5 the last four are 2 to 5, oldest first. Turn 6 neither appears
    // nor uses up one of the four places.
    Json pairs = Json::array();
    for (int i = 2; i <= 5; ++i)
        pairs.push_back({{"question", "q" + std::to_string(i)}, {"answer", "a" + std::to_string(i)}});
    EXPECT_EQ(asked.at("turns"), pairs);
    EXPECT_EQ(state->assistantTurns().last().answer, u"Open the settings.");
    EXPECT_FALSE(state->assistantBusy());
    EXPECT_TRUE(state->assistantOnline());

    // A question while one runs is ignored.
    service.delayNext("POST", QStringLiteral("/api/assistant"), std::chrono::milliseconds(200));
    // The task starts running when it is called, not when it is awaited, so "Un" is already under
    // way when "Deux" is asked.
    auto first = state->askAssistant(QStringLiteral("Un"));
    runTask(state->askAssistant(QStringLiteral("Deux")));
    runTask(std::move(first));
    // One question from the first part plus "Un" makes 2; "Deux" reaches neither the service nor
    // the list of turns.
    EXPECT_EQ(desk.assistantQuestions.size(), 2u);
    EXPECT_EQ(state->assistantTurns().last().question, u"Un");
}

TEST_F(Assistant, TheConversationKeepsFiftyTurns) {
    allow();
    // The 51st turn pushes out the oldest, so the list then begins at q2.
    for (int i = 1; i <= 51; ++i)
        state->addAssistantTurn(answered(i));
    ASSERT_EQ(state->assistantTurns().size(), 50);
    EXPECT_EQ(state->assistantTurns().first().question, u"q2");
}

TEST_F(Assistant, ANotAllowedAnswerReloadsTheAccount) {
    allow();
    // The permission is withdrawn on the service side alone. The state still believes it may ask,
    // and learns otherwise from the refusal, which is kept as the turn's error and followed by a
    // reload of the account.
    service.user(userId)["assistant"] = Json{{"available", true}, {"allowed", false}};
    runTask(state->askAssistant(QStringLiteral("Hein ?")));
    EXPECT_EQ(state->assistantTurns().last().error, u"assistant_not_allowed");
    EXPECT_FALSE(state->assistantAllowed());

    runTask(state->allowAssistant(true));
    EXPECT_TRUE(state->assistantAllowed());
    // Withdrawing the permission also empties the conversation.
    runTask(state->allowAssistant(false));
    EXPECT_TRUE(state->assistantTurns().isEmpty());
}

TEST_F(Assistant, RatingsAreKeptOnceAndTheTeamIsAskedEachTime) {
    allow();
    state->addAssistantTurn(answered(1));
    AssistantTurn local = answered(2);
    local.local = true;
    state->addAssistantTurn(local);

    // For turn 0 the first rating is kept and sent, "not_useful" is ignored because a rating
    // exists, and "team" is sent both times without replacing "useful". Turn 1 is local: its
    // rating is kept on the turn but not sent. The desk therefore receives useful, team, team.
    runTask(state->rateAssistant(0, QStringLiteral("useful")));
    runTask(state->rateAssistant(0, QStringLiteral("not_useful")));
    runTask(state->rateAssistant(0, QStringLiteral("team")));
    runTask(state->rateAssistant(0, QStringLiteral("team")));
    runTask(state->rateAssistant(1, QStringLiteral("useful")));
    EXPECT_EQ(state->assistantTurns()[0].rated, u"useful");
    EXPECT_EQ(state->assistantTurns()[1].rated, u"useful");
    QStringList values;
    for (const Json &rating : desk.ratings)
        values << QString::fromStdString(rating.value("value", ""));
    EXPECT_EQ(values, (QStringList{QStringLiteral("useful"), QStringLiteral("team"), QStringLiteral("team")}));
}

TEST_F(Assistant, IsOnlineOnlyWhileTheRealtimeLinkIs) {
    allow();
    // The realtime link comes up some time after sign-in, and the assistant does not count as
    // online before that.
    ASSERT_TRUE(waitUntil([&] { return state->assistantOnline(); }));
    desk.assistantOnline = false;
    runTask(state->refreshAssistant());
    EXPECT_FALSE(state->assistantOnline());
    desk.assistantOnline = true;
    runTask(state->refreshAssistant());
    EXPECT_TRUE(state->assistantOnline());
    // The desk still says the assistant is online, so losing the link is the one thing that can
    // turn the state offline here.
    service.realtime().dropConnections(userId);
    ASSERT_TRUE(waitUntil([&] { return !state->realtimeConnected(); }));
    EXPECT_FALSE(state->assistantOnline());
}

} // namespace
