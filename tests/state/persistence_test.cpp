/*
 * Checks what the state saves in its sealed store and what it takes back at the next start. A test
 * seeds a cached account, starts the state from it, changes messages or settings, and then reads
 * the entries back or restarts on the same storage. Account data lives in "meta" and each
 * conversation in an entry of its own, "conv/" and its id. Time comes from a clock moved by hand,
 * so expiry and the delay before a save are exact. A flush is awaited directly, while a save
 * started by the timer or by hiding the window has to be waited for.
 */
#include "state_fixture.h"
#include "records.h"

#include "state/device_settings.h"

#include <QFile>

namespace {

using namespace std::chrono_literals;

class Persistence : public StateTest {
protected:
    // A signed-in run that started from a cached account.
    void startSignedIn(const StoredAccount &cached, const QList<std::pair<qint64, QByteArray>> &conversations = {}) {
        // Token and cache must both be in place before init(), which reads them to decide whether
        // the start is a signed-in one.
        secrets.set(QStringLiteral("token"), token);
        seedCache(cached, conversations);
        runTask(state->init());
        ASSERT_TRUE(state->loggedIn());
    }

    // Goes to the store rather than to the state's memory, so it tells what has really been saved.
    // It gives nullopt when there is no such entry.
    std::optional<Json> entry(const QString &name) { return runTask(openStore()->readJson(name)); }
};

TEST_F(Persistence, StateSurvivesARestart) {
    // Fills the optional parts of the account too, so that a part lost in saving or loading shows
    // up in the comparison after the restart.
    StoredAccount cached = storedAccount(account(), 99);
    cached.blocked = {3, 4};
    cached.mutedUntil.insert({11, QDateTime(QDate(2026, 4, 1), QTime(9, 30), Qt::UTC).toLocalTime()});
    cached.lockedIds = {11};
    cached.lockVerifier = QStringLiteral("v1$abc");
    cached.starredIds = {5};
    cached.playedVoiceIds = {6};
    cached.privacy = PrivacyChoices(Json{{"typing", false}, {"keep_archived", true}});
    cached.purgedFileIds = {77};
    AssistantTurn turn;
    turn.question = QStringLiteral("Comment bloquer ?");
    turn.answer = QStringLiteral("Ouvrez le profil.");
    turn.topic = QStringLiteral("contacts");
    turn.links = {QStringLiteral("block")};
    cached.assistantTurns = {turn};
    startSignedIn(cached, {{11, conversationBytes({message(5, 11, "un"), message(6, 11, "deux")})}});

    // Conversation 11 extends a list that came from the cache, conversation 12 is new to it. Both
    // must be in the store after one flush.
    QList<Message> messages = state->messages(11);
    messages.append(message(9, 11, "trois"));
    state->setMessages(11, messages);
    state->setMessages(12, {message(20, 12, "ailleurs")});
    runTask(state->flushNow());
    // Taken after the flush and compared after the restart, which covers the whole account without
    // listing its fields again.
    const Json savedMeta = state->_metaJson();

    restart();
    runTask(state->init());
    ASSERT_TRUE(state->loggedIn());
    EXPECT_EQ(state->_metaJson(), savedMeta);
    QStringList texts;
    for (const Message &m : state->messages(11))
        texts << m.text;
    EXPECT_EQ(texts, QStringList({"un", "deux", "trois"}));
    EXPECT_EQ(state->messages(12).size(), 1);
    EXPECT_EQ(state->assistantTurns(), QList<AssistantTurn>{turn});
    // The locked ids are also kept in the preferences, there as strings.
    EXPECT_EQ(prefs->getStringList(QStringLiteral("locked_conversations")), QStringList{"11"});
}

TEST_F(Persistence, MetaKeysInTheirOrder) {
    StoredAccount cached = storedAccount(account(), 99);
    // Json gives its keys in the order they were put in, so comparing the lists checks the order
    // as well as the names.
    const auto keysOf = [](const Json &meta) {
        std::vector<std::string> keys;
        for (const auto &[key, value] : meta.items())
            keys.push_back(key);
        return keys;
    };
    EXPECT_EQ(keysOf(cached.toMeta()),
              (std::vector<std::string>{"v", "me", "conversations", "contacts", "contact_requests",
                                        "blocked_user_ids", "blocked_by_user_ids", "mutes", "locks", "archived_ids",
                                        "favorite_ids", "starred_ids", "kept_ids", "cursor"}));
    // Played voices, privacy, purged files and the assistant have a key only once they are set.
    // They then appear at their own places and not at the end: "cursor" stays last.
    cached.playedVoiceIds = {1};
    // An empty choice still counts as set and gets its key.
    cached.privacy = PrivacyChoices(Json::object());
    cached.purgedFileIds = {2};
    cached.assistantTurns = {AssistantTurn{}};
    EXPECT_EQ(keysOf(cached.toMeta()), (std::vector<std::string>{"v", "me", "conversations", "contacts", "contact_requests",
                                              "blocked_user_ids", "blocked_by_user_ids", "mutes", "locks",
                                              "archived_ids", "favorite_ids", "starred_ids", "played_voice_ids",
                                              "privacy", "kept_ids", "purged_file_ids", "assistant", "cursor"}));
    EXPECT_EQ(cached.toMeta()["v"], 1);
}

TEST_F(Persistence, OnlyStoredUnexpiredMessagesAreWritten) {
    startSignedIn(storedAccount(account(), 99), {{11, conversationBytes({message(5, 11, "ancien")})}});
    const QDateTime now = clock.now();
    // The id -1 marks a message that is still being sent. Such messages stay out of the store, as
    // does one that expired a second ago, so of the three in conversation 11 one is written.
    Message pending = message(0, 11, "en cours");
    pending.id = -1;
    state->setMessages(11, {message(5, 11, "gardé"), message(6, 11, "expiré", now.addSecs(-1)), pending});
    Message otherPending = pending;
    otherPending.conversationId = 12;
    state->setMessages(12, {otherPending});
    runTask(state->flushNow());

    const Json kept = entry(QStringLiteral("conv/11")).value();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["text"], "gardé");
    EXPECT_FALSE(entry(QStringLiteral("conv/12"))) << "a conversation with only pending messages has no entry";

    // Its last stored message expires: the entry goes.
    state->setMessages(11, {message(5, 11, "gardé", now.addSecs(60))});
    runTask(state->flushNow());
    ASSERT_TRUE(entry(QStringLiteral("conv/11")));
    clock.advance(61s);
    // Time passing does not mark a conversation as changed. Marking it by hand makes the flush
    // look at it again, find nothing left to keep and remove the entry.
    state->_markConv(11);
    runTask(state->flushNow());
    EXPECT_FALSE(entry(QStringLiteral("conv/11")));
}

// Every write seals anew (a fresh nonce): an entry whose file bytes stay the
// same was not written again.
TEST_F(Persistence, ASaveWritesAgainOnlyTheEntriesThatChanged) {
    const QDateTime now = clock.now();
    // One conversation for each case: 11 stays as it is, 12 gets a new message, 13 expires later,
    // and 14 already holds an expired message in its entry.
    startSignedIn(storedAccount(account(), 99),
                  {{11, conversationBytes({message(5, 11, "reste")})},
                   {12, conversationBytes({message(6, 12, "change")})},
                   {13, conversationBytes({message(7, 13, "expire", now.addSecs(30))})},
                   {14, conversationBytes({message(8, 14, "déjà expiré", now.addSecs(-1)), message(9, 14, "vu")})}});
    // Reads the sealed file itself; the entry "conv/11" lies in the file "conv~11". A missing file
    // gives empty bytes.
    const auto fileOf = [this](qint64 id) {
        QFile file(folder() + QStringLiteral("/conv~%1").arg(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto filesNow = [&] { return QList<QByteArray>{fileOf(11), fileOf(12), fileOf(13), fileOf(14)}; };
    const QList<QByteArray> started = filesNow();

    QList<Message> changed = state->messages(12);
    changed.append(message(10, 12, "nouveau"));
    state->setMessages(12, changed);
    // Marking alone must not cause a write: these three are looked at by the flush, and just 14
    // differs from what its entry holds.
    for (const qint64 id : {11, 13, 14})
        state->_markConv(id);
    runTask(state->flushNow());
    const QList<QByteArray> saved = filesNow();
    EXPECT_EQ(saved[0], started[0]) << "a list read from its entry and left alone";
    EXPECT_NE(saved[1], started[1]) << "a list that changed";
    EXPECT_EQ(saved[2], started[2]) << "no message expired yet";
    EXPECT_NE(saved[3], started[3]) << "the entry still held a message that had expired";
    EXPECT_EQ(entry(QStringLiteral("conv/12"))->size(), 2u);
    EXPECT_EQ(entry(QStringLiteral("conv/14"))->size(), 1u);

    // Unchanged since that save: nothing is written; once a message expired, its entry is.
    for (const qint64 id : {11, 12, 13, 14})
        state->_markConv(id);
    runTask(state->flushNow());
    EXPECT_EQ(filesNow(), saved);
    // Conversation 13 expires 30 seconds after the start, so 31 seconds are enough to empty it.
    clock.advance(31s);
    state->_markConv(13);
    runTask(state->flushNow());
    EXPECT_FALSE(entry(QStringLiteral("conv/13"))) << "its one message expired";
}

TEST_F(Persistence, ExpiredMessagesAreDroppedAtStart) {
    const QDateTime soon = clock.now().addSecs(30);
    startSignedIn(storedAccount(account(), 99),
                  {{11, conversationBytes({message(5, 11, "reste"), message(6, 11, "part", soon)})}});
    EXPECT_EQ(state->messages(11).size(), 2);
    // Message 6 expires after 30 seconds. The restart comes one second later and must leave it
    // out, though it was shown before.
    clock.advance(31s);
    restart();
    runTask(state->init());
    ASSERT_EQ(state->messages(11).size(), 1);
    EXPECT_EQ(state->messages(11).front().text, "reste");
}

TEST_F(Persistence, SaveWaitsTwoSecondsAndIsNotPushedBack) {
    startSignedIn(storedAccount(account(), 99));
    // Clears any save left over from the start, so that the two seconds are counted from the
    // change below.
    runTask(state->flushNow());
    state->setMessages(11, {message(5, 11, "premier")});
    EXPECT_TRUE(state->savePending());
    clock.advance(1500ms);
    // The second change comes at 1.5 seconds and must not restart the wait: the save is still
    // pending at 1.999 seconds and due at 2. Restarted, it would have been due at 3.5.
    state->setMessages(11, {message(5, 11, "premier"), message(6, 11, "second")});
    EXPECT_FALSE(entry(QStringLiteral("conv/11")));
    clock.advance(499ms);
    EXPECT_TRUE(state->savePending());
    clock.advance(1ms);
    EXPECT_FALSE(state->savePending());
    // The timer has fired, but the write ends a little later. It holds both messages, because the
    // list is taken when the save runs and not when it was scheduled.
    ASSERT_TRUE(waitUntil([&] { return entry(QStringLiteral("conv/11")).has_value(); }));
    EXPECT_EQ(entry(QStringLiteral("conv/11"))->size(), 2u);
}

TEST_F(Persistence, HidingTheWindowSavesAtOnce) {
    startSignedIn(storedAccount(account(), 99));
    state->setMessages(11, {message(5, 11, "vite")});
    state->onHide();
    // The save has started instead of waiting for its timer, so none is pending; the write itself
    // still takes a moment.
    EXPECT_FALSE(state->savePending());
    ASSERT_TRUE(waitUntil([&] { return entry(QStringLiteral("conv/11")).has_value(); }));
}

TEST_F(Persistence, NothingIsScheduledWhileSignedOut) {
    runTask(state->init());
    // While signed in a change like this would schedule a save. Without an account there is
    // nothing to write, and no timer may be left.
    state->notifyListeners();
    EXPECT_FALSE(state->savePending());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(Persistence, SigningOutWithASavePendingWritesNothingOfTheOldAccount) {
    startSignedIn(storedAccount(account(), 99));
    state->setMessages(11, {message(5, 11, "secret")});
    ASSERT_TRUE(state->savePending());
    runTask(state->_clearSession());
    // Well past the two seconds at which the pending save was due. Had it survived, it would have
    // written the old account back.
    clock.advance(5s);
    EXPECT_FALSE(entry(QStringLiteral("conv/11")));
    // This entry was there at the start, so signing out also removes what had been saved before.
    EXPECT_FALSE(entry(QStringLiteral("meta")));
}

TEST_F(Persistence, WipeForgetsThePhotoWallpaperAndGallerySaving) {
    startSignedIn(storedAccount(account(), 99));
    runTask(state->setWallpaperPhoto(QByteArray("png bytes")));
    state->device().setSaveToGallery(true);
    // With a photo set, "photo" is the wallpaper shown. The wipe has to clear the picture, the
    // choice and the stored entry together.
    EXPECT_EQ(state->shownWallpaper(), "photo");
    runTask(state->_wipeLocal());
    EXPECT_FALSE(state->wallpaperPhoto());
    EXPECT_EQ(state->device().wallpaper(), "");
    EXPECT_FALSE(state->device().saveToGallery());
    EXPECT_FALSE(entry(QStringLiteral("wallpaper")));
}

TEST_F(Persistence, WallpaperPhotoComesBackAfterARestart) {
    startSignedIn(storedAccount(account(), 99));
    // The byte 0x89 is not valid UTF-8 here, so the photo survives only if it is stored as bytes
    // and not as text.
    runTask(state->setWallpaperPhoto(QByteArray("\x89PNG bytes")));
    restart();
    runTask(state->init());
    EXPECT_EQ(state->wallpaperPhoto(), std::optional<QByteArray>("\x89PNG bytes"));
}

}  // namespace

// "meta" is decoded off the event loop: one that is not JSON fails there and
// the start goes on from the service as without a cache.
TEST_F(Persistence, AMetaEntryThatIsNotJsonStartsFromTheService) {
    secrets.set(QStringLiteral("token"), token);
    seedCache(storedAccount(account(), 99), {{11, conversationBytes({message(5, 11, "un")})}});
    // Sealed like any other entry, so it opens properly and fails only when it is parsed.
    runTask(openStore()->writeSealed(QStringLiteral("meta"), QByteArray("{\"me\": [not json")));

    runTask(state->init());
    EXPECT_TRUE(state->loggedIn());
    // The entry of conversation 11 is intact, but without a readable "meta" the cached messages
    // are not used either.
    EXPECT_TRUE(state->messages(11).isEmpty());
}
