/*
 * Checks what an AppState keeps and drops as accounts come and go: signing in over a running
 * session, signing out with requests still in flight, a token the service rejects, and a
 * restriction that runs out. The tests drive _afterAuth and _clearSession directly or let the
 * realtime connection end the session, then look at memory, preferences, secret store and files
 * separately, since each can be left behind on its own. A route that scripts or delays an answer
 * has to be in place before the request it is meant for.
 */
#include "signed_in_fixture.h"
#include "records.h"

#include "api/realtime.h"
#include "attachment_routes.h"
#include "conversation_routes.h"
#include "sync_routes.h"
#include "crypto/e2ee_service.h"
#include "crypto/file_cipher.h"
#include "platform/video_sources.h"
#include "state/media_loads.h"
#include "storage/preferences.h"

#include <QDir>
#include <QFile>

namespace {

class Session : public SignedInTest {
protected:
    // The sign-in answer of another account.
    Json signInAnswer(qint64 *otherId = nullptr) {
        // The account and its token are created on the service itself, so the first sync and the
        // realtime connection that follow the sign-in are accepted.
        const qint64 other = service.createUser(QStringLiteral("bruno"));
        if (otherId)
            *otherId = other;
        // Set on purpose, so that a test can see the state take its locale from this answer.
        service.user(other)["locale"] = "en";
        return Json{{"token", service.createToken(other).toStdString()}, {"user", service.user(other)}};
    }

    // Each line reads a separate piece of the state, so a wipe that misses one shows which. The
    // ids 11 and 70 are those of seedAccountData; a test that wants those lines to bite has to
    // seed first.
    void expectNothingOfTheAccount() {
        EXPECT_FALSE(state->me());
        EXPECT_FALSE(state->loggedIn());
        EXPECT_TRUE(state->conversations().empty());
        EXPECT_TRUE(state->messages(11).isEmpty());
        EXPECT_TRUE(state->contacts().empty());
        EXPECT_TRUE(state->archivedIds().empty());
        EXPECT_EQ(state->cursor(), 0);
        EXPECT_EQ(state->realtime(), nullptr);
        EXPECT_FALSE(state->api().token);
        EXPECT_FALSE(state->fileKey(70));
        EXPECT_EQ(state->e2ee().status(), E2EEStatus::unknown);
        // Holds after a wipe that threw as well: the mark must not stay set when the token cannot
        // be deleted.
        EXPECT_FALSE(state->clearing());
    }

    // One sync page fills everything at once and moves the cursor to 60. The script is then used
    // up, so a later sync gets a 500 until a test sets the route anew.
    void seedAccountData() {
        Json first = page(60);
        first["conversations"] = Json::array({conversationJson(11, userId, userId + 1)});
        Json withKey = messageJson(1, 11, "un");
        // The file key travels inside a message's attachment; the sync files it under the
        // attachment's id, which fileKey(70) reads back.
        withKey["attachments"] = Json::array({Json{{"id", 70}, {"key", "AAAA"}}});
        first["messages"] = Json::array({withKey});
        first["archived_ids"] = Json::array({11});
        script({first});
        runTask(state->sync());
        // A fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(state->fileKey(70));
    }
};

TEST_F(Session, ASignInStartsAfreshWithTheNewAccount) {
    signIn();
    seedAccountData();
    qint64 other = 0;
    const Json answer = signInAnswer(&other);
    // The seeding script has no page left, so the new account's first sync would otherwise be
    // answered with 500.
    addSyncRoutes(service);  // the real sync again

    // No sign-out comes before this call, so _afterAuth itself has to drop the first account's
    // data.
    runTask(state->_afterAuth(answer));

    EXPECT_EQ(state->me()->id, other);
    EXPECT_TRUE(state->conversations().empty()) << "nothing of the previous account";
    EXPECT_EQ(state->locale(), QStringLiteral("en"));
    EXPECT_EQ(runTask(secrets.read(QStringLiteral("token"))), std::optional<QString>(QString::fromStdString(answer["token"])));
    EXPECT_NE(state->realtime(), nullptr);
    // The connection object exists once _afterAuth returns, but connecting takes further turns of
    // the event loop.
    EXPECT_TRUE(waitUntil([this] { return state->realtimeConnected(); }));
}

TEST_F(Session, AFailedFirstSyncStillStartsTheRun) {
    const Json answer = signInAnswer();
    // Only the next request fails; the sync after it reaches the real route.
    service.failNext("GET", QStringLiteral("/api/sync"), ServiceResponse::json(503, Json{{"error", "maintenance"}}));

    // The sync's failure reaches the caller, although the account is already signed in by then.
    EXPECT_ANY_THROW(runTask(state->_afterAuth(answer)));

    EXPECT_TRUE(state->loggedIn()) << "the account stays signed in";
    ASSERT_NE(state->realtime(), nullptr);
    // The connection's "ready" syncs again.
    EXPECT_TRUE(waitUntil([this] { return state->realtimeConnected() && !state->syncing(); }));
    EXPECT_GE(service.requestsTo(QStringLiteral("/api/sync")).size(), 2u);
}

TEST_F(Session, SignOutLeavesNoDecryptedFileOfTheAccountOnDiskOrInMemory) {
    signIn();
    const qint64 peer = service.createUser(QStringLiteral("carla"));
    const qint64 chat = service.conversations().create(QStringLiteral("direct"), {userId, peer});
    const QByteArray key(32, 'k');
    const QByteArray header = FileCipher::newFileHeader();
    const QByteArray plain("le texte en clair");
    // Header followed by the sealed chunk, the form in which the service holds a file.
    // attachmentBytes must open it with the key from the sync page to give back the plain text.
    const auto sealedFile = [&] {
        return header + FileCipher::sealChunks(key, FileCipher::readPrefix(header), 0, 1, plain);
    };
    const qint64 fileId = service.attachments().addFile(chat, userId, QStringLiteral("file"), sealedFile()).id;
    const qint64 pictureId = service.attachments().addFile(chat, userId, QStringLiteral("file"), sealedFile()).id;
    Json first = page(60);
    first["conversations"] = Json::array({conversationJson(chat, userId, peer)});
    Json withFiles = messageJson(1, chat, "pièces jointes");
    const std::string keyText = key.toBase64().toStdString();
    withFiles["attachments"] = Json::array({Json{{"id", fileId}, {"key", keyText}, {"size", plain.size()}},
                                            Json{{"id", pictureId}, {"key", keyText}, {"size", plain.size()}}});
    first["messages"] = Json::array({withFiles});
    first["locks"] = Json{{"conversation_ids", Json::array({chat})}, {"verifier", "v1$abc"}};
    script({first});
    runTask(state->sync());
    // This fetch also brings the plaintext into memory, so the same call failing after the
    // sign-out shows that no copy was kept.
    ASSERT_EQ(runTask(state->attachmentBytes(fileId)), plain);
    ASSERT_EQ(prefs->getStringList(QStringLiteral("locked_conversations")), QStringList{QString::number(chat)});
    QDir().mkpath(videoFolder());
    const QString video = QDir(videoFolder()).filePath(QStringLiteral("70-0123456789abcdef.mp4"));
    // An empty file is enough, as only its existence is checked; the temporary QFile closes it at
    // once.
    QFile(video).open(QIODevice::WriteOnly);
    // A picture on its way while the account signs out.
    const QString pictureLink = QStringLiteral("/api/attachments/%1/url").arg(pictureId);
    // The delay keeps this request open across the whole wipe. The test signs out only after the
    // service has seen the request, so the fetch is certain to be under way.
    service.delayNext("GET", pictureLink, std::chrono::milliseconds(500));
    bool pictureDone = false;
    // State and flag come in as parameters because captures would live in the lambda object, not
    // in the coroutine's frame. The flag is set after a failure too, so the wait for it ends
    // either way.
    auto fetchPicture = [](AppState &state, qint64 id, bool &done) -> QCoro::Task<> {
        try {
            co_await state.attachmentBytes(id, true);
        } catch (const std::exception &) {
        }
        done = true;
    };
    state->detach(fetchPicture(*state, pictureId, pictureDone), "picture: ");
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(pictureLink).empty(); }));

    runTask(state->_clearSession());
    // The cache is checked only after the late fetch has ended; checked earlier, a write following
    // the wipe would go unnoticed.
    ASSERT_TRUE(waitUntil([&] { return pictureDone; }));

    EXPECT_FALSE(QFile::exists(video));
    EXPECT_FALSE(prefs->getStringList(QStringLiteral("locked_conversations")));
    EXPECT_ANY_THROW(runTask(state->attachmentBytes(fileId))) << "the plaintext went with the account";
    ASSERT_TRUE(state->db());
    EXPECT_FALSE(state->db()->isCached(mediaEntry(pictureId))) << "written into the store after its wipe";
}

TEST_F(Session, AFailingSyncOfAnEndedSessionLeavesTheNextSessionsSyncRunning) {
    signIn();
    // Shared, because the route keeps the handler after the test body has ended.
    const auto asked = std::make_shared<int>(0);
    service.route("GET", QStringLiteral("/api/sync"), [asked](const ServiceRequest &) {
        const bool first = ++*asked == 1;
        ServiceResponse answer = first ? ServiceResponse::json(503, Json{{"error", "maintenance"}}) : ServiceResponse::json(200, page(5));
        // The old sync fails at about 300 ms and the new one needs 1500 ms, so the look at about
        // 800 ms falls after the first and before the second. Keep that order when changing a
        // number.
        answer.delay = first ? std::chrono::milliseconds(300) : std::chrono::milliseconds(1500);
        return answer;
    });
    state->detach(state->sync(), "old sync: ");
    runTask(state->_clearSession());
    bool signedIn = false;
    auto afterAuth = [](AppState &state, Json answer, bool &done) -> QCoro::Task<> {
        try {
            co_await state._afterAuth(std::move(answer));
        } catch (const std::exception &) {
        }
        done = true;
    };
    state->detach(afterAuth(*state, signInAnswer(), signedIn), "sign-in: ");
    runEventsFor(std::chrono::milliseconds(800));  // the old sync has failed meanwhile
    EXPECT_TRUE(state->syncing()) << "the new session's first sync still runs";
    ASSERT_TRUE(waitUntil([&] { return signedIn; }));
    EXPECT_GE(*asked, 2);
}

TEST_F(Session, TwoEndsRunOneWipe) {
    signIn();
    // QCoro tasks start when created, so both ends are begun before either is awaited. Awaiting
    // the second first shows that it finishes without its caller having waited for the first.
    auto first = state->_clearSession();
    auto second = state->_clearSession();
    runTask(std::move(second));
    runTask(std::move(first));
    expectNothingOfTheAccount();
}

TEST_F(Session, ATokenThatCannotBeDeletedLeavesNothingInMemoryAndGoesAtTheNextStart) {
    signIn();
    seedAccountData();
    prefs->setString(QStringLiteral("onboarding_user"), QStringLiteral("7"));
    secrets.setFailing(true);

    EXPECT_ANY_THROW(runTask(state->_clearSession()));
    expectNothingOfTheAccount();
    EXPECT_FALSE(prefs->contains(QStringLiteral("onboarding_user")));

    secrets.setFailing(false);
    // Without a token left over, the restart below would prove nothing.
    ASSERT_TRUE(secrets.contains(QStringLiteral("token")));
    restart();
    // The store works again and the token is readable, yet init() must delete it rather than sign
    // in with it.
    runTask(state->init());
    EXPECT_FALSE(state->loggedIn());
    EXPECT_FALSE(secrets.contains(QStringLiteral("token")));
}

TEST_F(Session, ARealtimeRejectionEndsTheSession) {
    signIn();
    service.revokeToken(token);
    // The service closes the connection with 4001; should the close frame be
    // lost on a busy machine, the next connection's sign-in is refused alike.
    EXPECT_TRUE(waitUntil([this] {
        // Each poll moves the test clock on by a second, so a reconnect waiting on that clock
        // comes due without real waiting.
        clock.advance(std::chrono::seconds(1));
        return !state->me();
    }));
    expectNothingOfTheAccount();
}

TEST_F(Session, HousekeepingNotifiesOnlyWhenTheRestrictionChanges) {
    // The end must fall after the second housekeeping run and no later than the third. A change to
    // the interval or to the clock's start means moving this time too.
    service.user(userId)["restriction"] = Json{{"reason", "spam"}, {"until", "2026-03-10T12:00:40Z"}};
    signIn();
    ASSERT_TRUE(state->restriction());
    clock.advance(AppState::housekeepingInterval);
    EXPECT_EQ(notified, 1) << "first run learns the restriction";
    notified = 0;
    clock.advance(AppState::housekeepingInterval);
    EXPECT_EQ(notified, 0) << "still in force";
    clock.advance(AppState::housekeepingInterval);
    EXPECT_FALSE(state->restriction());
    EXPECT_EQ(notified, 1) << "gone at the next run";
}

}  // namespace
