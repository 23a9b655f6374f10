// The conversation list's view of the store and the operations on a whole
// conversation, between two signed-in applications through the loopback
// service: listing, unread counts, read and delivered marks, archive,
// favourites, mutes, clearing, hiding, direct conversations, typing.
#include "many_clients.h"
#include "calls/call_info.h"
#include "qt_printers.h"

namespace {

// Two applications, alice's and bob's, share one service and one conversation. What a client does
// itself can be checked once its task ends; what the other one learns comes as an event and has to
// be waited for.
class ConversationOps : public ManyClients {
protected:
    void SetUp() override {
        ManyClients::SetUp();
        alice = &signIn(QStringLiteral("alice"));
        bob = &signIn(QStringLiteral("bob"));
        chat = conversation({alice, bob});
        // Both learn of the new conversation.
        runTask(alice->state->sync());
        runTask(bob->state->sync());
    }

    // Bob writes; alice has them once they opened.
    void bobWrites(const QStringList &texts) {
        // Each send finishes before the next begins, so the messages get their ids in the order of
        // the list.
        for (const QString &text : texts)
            runTask(bob->state->sendText(chat, text));
        // Each text opens on its own: wait for all of them, not only the last.
        ASSERT_TRUE(waitUntil([&] {
            return std::ranges::all_of(texts, [&](const QString &text) { return shows(*alice, chat, text); });
        }));
    }

    // A request without a body becomes a null value, which keeps it apart from one that sent an
    // empty object and avoids parsing nothing.
    std::vector<Json> bodiesTo(const QString &path) const {
        std::vector<Json> bodies;
        for (const ServiceRequest &request : service.requestsTo(path))
            bodies.push_back(request.body.isEmpty() ? Json() : request.json());
        return bodies;
    }

    // The ids in the order in which the list shows them.
    static QList<qint64> listed(const AppState &state) {
        QList<qint64> ids;
        for (const Conversation &c : state.sortedConversations())
            ids.append(c.id);
        return ids;
    }

    // Set in SetUp() to the clients that signIn() returns by reference; the base fixture keeps
    // them, so nothing is deleted here.
    Client *alice = nullptr;
    Client *bob = nullptr;
    qint64 chat = 0;
};

TEST_F(ConversationOps, UnreadCountsFallWhenReadAndTheWriterSeesTheReceipt) {
    bobWrites({QStringLiteral("un"), QStringLiteral("deux")});
    AppState &state = *alice->state;
    EXPECT_EQ(listed(state), QList<qint64>{chat});
    EXPECT_EQ(state.unreadCount(chat), 2);
    EXPECT_EQ(state.totalUnread(), 2);
    EXPECT_EQ(bob->state->unreadCount(chat), 0) << "one's own messages are never unread";

    // Archiving takes the conversation out of the total without reading it: its own count is still
    // 2 further down.
    runTask(state.setArchived(chat, true));
    EXPECT_TRUE(state.isArchived(chat));
    EXPECT_EQ(state.totalUnread(), 0) << "archived conversations are not counted";
    runTask(state.setArchived(chat, false));
    EXPECT_FALSE(state.isArchived(chat));

    // Not looking at the window: nothing happens.
    state.userIsLooking = [] { return false; };
    runTask(state.markRead(chat));
    EXPECT_EQ(state.unreadCount(chat), 2);
    // An empty function lifts the restriction, so the next call really marks the messages as read.
    state.userIsLooking = {};

    const QString readPath = QStringLiteral("/api/conversations/%1/read").arg(chat);
    const qint64 newest = state.messages(chat).last().id;
    runTask(state.markRead(chat));
    // The second call finds the mark already at the newest id and must send nothing; the list of
    // bodies below would otherwise hold two entries.
    runTask(state.markRead(chat));
    EXPECT_EQ(state.unreadCount(chat), 0);
    EXPECT_EQ(bodiesTo(readPath), (std::vector<Json>{Json{{"message_id", newest}}})) << "one post per new id";

    // Bob's copy of alice's mark changes through an event, some time after her own call has ended.
    ASSERT_TRUE(waitUntil([&] {
        const auto member = bob->state->conversations().at(chat).member(alice->userId);
        return member && member->lastReadMessageId == newest;
    }));
    // One receipt for two members: the writer gets none for his own message.
    const QList<MessageReceipt> receipts = runTask(bob->state->messageReceipts(newest));
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts.first().userId, alice->userId);
    EXPECT_TRUE(receipts.first().readAt.has_value());
}

TEST_F(ConversationOps, ABurstOfMessagesIsAcknowledgedOnceASecondAfterTheLast) {
    const QString deliveredPath = QStringLiteral("/api/conversations/%1/delivered").arg(chat);
    // The test's clock stands still while the messages arrive, so however long that takes, the
    // acknowledgement cannot fall due before the clock is moved.
    bobWrites({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_TRUE(service.requestsTo(deliveredPath).empty());
    clock.advance(std::chrono::milliseconds(1000));
    const qint64 newest = alice->state->messages(chat).last().id;
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(deliveredPath).empty(); }));
    // One request stands for all three messages, since it names the newest id and the earlier ones
    // are covered by it.
    EXPECT_EQ(bodiesTo(deliveredPath), (std::vector<Json>{Json{{"message_id", newest}}}));
    // The receipt raised my delivered mark: the next acknowledgement has nothing to say.
    ASSERT_TRUE(waitUntil([&] {
        return alice->state->conversations().at(chat).member(alice->userId)->lastDeliveredMessageId == newest;
    }));
    // Asks for an acknowledgement as a new message would. A second goes by and events are run, so
    // an unneeded request would have had its chance to leave before the count is checked.
    alice->state->_scheduleDelivered(chat);
    clock.advance(std::chrono::milliseconds(1000));
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requestsTo(deliveredPath).size(), 1u);
}

// One timer serves every conversation's acknowledgement: a message that
// arrives while one is waiting moves that one on, and the timer follows.
TEST_F(ConversationOps, ANewerMessageMovesTheAcknowledgementOn) {
    const QString deliveredPath = QStringLiteral("/api/conversations/%1/delivered").arg(chat);
    bobWrites({QStringLiteral("first")});
    // In clock time, the first message arrives at 0 ms and would be due at 1000. The second, at
    // 600, moves that to 1600. At 600 + 400 = 1000 nothing may go; the last 600 ms reach 1600, and
    // one request names the second message.
    clock.advance(std::chrono::milliseconds(600));
    bobWrites({QStringLiteral("second")});
    clock.advance(std::chrono::milliseconds(400));
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.requestsTo(deliveredPath).empty()) << "due a second after the newer message";
    clock.advance(std::chrono::milliseconds(600));
    const qint64 newest = alice->state->messages(chat).last().id;
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(deliveredPath).empty(); }));
    EXPECT_EQ(bodiesTo(deliveredPath), (std::vector<Json>{Json{{"message_id", newest}}}));
}

TEST_F(ConversationOps, FavouritesMutesAndDisappearingTimeComeFromTheAnswers) {
    bobWrites({QStringLiteral("salut")});
    AppState &state = *alice->state;
    // The checks follow each call without a wait, so the answer itself has to update the state;
    // relying on a later event would make them fail.
    runTask(state.setFavorite(chat, true));
    EXPECT_TRUE(state.isFavorite(chat));
    ASSERT_EQ(state.favoriteChats().size(), 1);
    // Seconds from now, here an hour; 0 ends the mute.
    runTask(state.setMute(chat, 3600));
    EXPECT_TRUE(state.isMuted(chat));
    runTask(state.setMute(chat, 0));
    EXPECT_FALSE(state.isMuted(chat));

    runTask(state.setEphemeral(chat, 86400));
    EXPECT_EQ(state.conversations().at(chat).ephemeralSeconds, 86400);
    // Bob did not ask for the change, so he hears of it by an event.
    ASSERT_TRUE(waitUntil([&] { return bob->state->conversations().at(chat).ephemeralSeconds == 86400; }));
}

TEST_F(ConversationOps, ClearingKeepsTheConversationListedOnlyWhenAsked) {
    bobWrites({QStringLiteral("un"), QStringLiteral("deux")});
    AppState &state = *alice->state;
    const qint64 newest = state.messages(chat).last().id;
    // Puts a message in the list as not yet sent. It has no place among the service's messages, so
    // clearing up to the newest of those must not take it away.
    const Message pending = state._addPending(chat, QStringLiteral("text"), QStringLiteral("en route"));

    runTask(state.clearConversation(chat, true));
    ASSERT_EQ(state.messages(chat).size(), 1) << "pending messages stay";
    EXPECT_EQ(state.messages(chat).first().id, pending.id);
    const auto mine = state.conversations().at(chat).member(alice->userId);
    // Clearing moves the read mark along with the cleared one, so that messages no longer shown do
    // not stay unread.
    EXPECT_EQ(mine->clearedMessageId, newest);
    EXPECT_EQ(mine->lastReadMessageId, newest);
    // Once the pending message is gone the conversation is truly empty, and only the wish to keep
    // it can be why it is still listed.
    state.discardFailed(pending);
    EXPECT_EQ(listed(state), QList<qint64>{chat}) << "kept: listed, empty";

    // Clearing again without the flag also withdraws the earlier wish to keep it, so the empty
    // conversation leaves the list.
    runTask(state.clearConversation(chat));
    EXPECT_FALSE(state.keptIds().contains(chat));
    EXPECT_TRUE(listed(state).isEmpty());
    const auto bodies = bodiesTo(QStringLiteral("/api/conversations/%1/clear").arg(chat));
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], (Json{{"keep", true}}));
    EXPECT_TRUE(bodies[1].is_null()) << "no body without keep";
}

TEST_F(ConversationOps, AHiddenMessageGoesAtOnceAndOnlyThatOne) {
    bobWrites({QStringLiteral("garder"), QStringLiteral("cacher")});
    AppState &state = *alice->state;
    // A copy, not a reference: the list it comes from changes while the message is being hidden.
    const Message hidden = state.messages(chat).last();
    runTask(state.hideMessage(hidden));
    ASSERT_EQ(state.messages(chat).size(), 1);
    EXPECT_EQ(state.messages(chat).first().text, QStringLiteral("garder"));
    QCoreApplication::processEvents();  // the "hidden" event changes nothing more
    EXPECT_EQ(state.messages(chat).size(), 1);
    EXPECT_EQ(bob->state->messages(chat).size(), 2) << "hidden for me only";
}

TEST_F(ConversationOps, AConversationILeftIsNeitherListedNorCountedNorADirectOne) {
    bobWrites({QStringLiteral("un")});
    AppState &state = *alice->state;
    // Favourite, unread count and direct conversation are all set up first, so that finding none
    // of them after leaving means something.
    runTask(state.setFavorite(chat, true));
    const qint64 direct = runTask(state.openDirect(bob->userId));
    ASSERT_EQ(state.totalUnread(), 1);
    // Done on the service, without alice's application taking part; the sync is what brings it the
    // news.
    service.conversations().leave(chat, alice->userId);
    service.conversations().leave(direct, alice->userId);
    runTask(state.sync());
    EXPECT_TRUE(listed(state).isEmpty());
    EXPECT_EQ(state.totalUnread(), 0);
    EXPECT_TRUE(state.favoriteChats().isEmpty());
    EXPECT_FALSE(state.directWith(bob->userId).has_value());
}

TEST_F(ConversationOps, ADirectConversationIsListedOnceSomeoneWrote) {
    AppState &state = *alice->state;
    const qint64 direct = runTask(state.openDirect(bob->userId));
    // Opening is repeatable: it finds the existing conversation and does not create a second one.
    EXPECT_EQ(runTask(state.openDirect(bob->userId)), direct) << "the same one again";
    ASSERT_TRUE(state.directWith(bob->userId).has_value());
    EXPECT_EQ(state.directWith(bob->userId)->id, direct);
    // The conversation is loaded and directWith() finds it; just the list leaves it out while it
    // has no message.
    EXPECT_FALSE(listed(state).contains(direct)) << "never written in";
    EXPECT_FALSE(state.canWriteIn(state.conversations().at(direct))) << "bob is no contact";

    runTask(state.sendText(direct, QStringLiteral("coucou")));
    EXPECT_TRUE(listed(state).contains(direct));
}

TEST_F(ConversationOps, TypingFramesAreSentAtMostEveryThreeSecondsPerActivity) {
    AppState &state = *alice->state;
    int activity = 0;
    state.onActivity = [&activity] { ++activity; };
    // Counts what has arrived at the service, so a frame held back by the application does not
    // show up here.
    const auto typingFrames = [this] {
        return std::count_if(service.realtime().received().begin(), service.realtime().received().end(),
                             [](const RealtimeHub::ReceivedFrame &f) { return f.frame.value("type", "") == "typing"; });
    };
    // The first goes out at once. The one a second later falls within the three seconds of the
    // same activity and is dropped, which leaves one frame.
    state.sendTyping(chat);
    clock.advance(std::chrono::seconds(1));
    state.sendTyping(chat);
    ASSERT_TRUE(waitUntil([&] { return typingFrames() == 1; }));
    state.sendTyping(chat, true);  // recording now: at once
    ASSERT_TRUE(waitUntil([&] { return typingFrames() == 2; }));
    // Three full seconds after the last recording frame the same activity may be sent again.
    clock.advance(std::chrono::seconds(3));
    state.sendTyping(chat, true);
    ASSERT_TRUE(waitUntil([&] { return typingFrames() == 3; }));
    // Four calls, three frames: the dropped one counts as activity too.
    EXPECT_EQ(activity, 4);

    // Bob sees who records.
    ASSERT_TRUE(waitUntil([&] { return bob->state->typingKey(chat).has_value(); }));
    EXPECT_EQ(bob->state->typingKey(chat), QStringLiteral("recording_one"));
    EXPECT_EQ(bob->state->typingNames(chat), QStringList{QStringLiteral("alice")});

    // With typing marks turned off nothing goes, but it still counts as activity.
    state._onEvent(QStringLiteral("privacy"), Json{{"typing", false}});
    // Longer than the three-second limit, so the limit cannot be the reason that no frame goes
    // out.
    clock.advance(std::chrono::seconds(5));
    state.sendTyping(chat);
    QCoreApplication::processEvents();
    EXPECT_EQ(typingFrames(), 3);
    EXPECT_EQ(activity, 5);
}

TEST_F(ConversationOps, PlayedVoicesJumpsAndSelection) {
    AppState &state = *alice->state;
    int notified = 0;
    // Ends the connection when the test does. Declared after the counter, it is destroyed before
    // it, so the lambda never writes to a counter that is gone.
    QObject scope;
    QObject::connect(&state, &AppState::changed, &scope, [&notified] { ++notified; });
    // One more than the 3000 ids that are kept: marking 3001 drops the oldest, 1, so the set does
    // not grow without end.
    for (qint64 id = 1; id <= 3001; ++id)
        state.markVoicePlayed(id);
    EXPECT_EQ(state.playedVoiceIds().size(), 3000u);
    EXPECT_FALSE(state.playedVoiceIds().contains(1));
    const int before = notified;
    // 3001 is already in the set and 0 is no valid message id; neither may cause the views to
    // refresh.
    state.markVoicePlayed(3001);
    state.markVoicePlayed(0);
    EXPECT_EQ(notified, before) << "nothing new, no notification";

    state.openMessage(chat, 42);
    // Asking for another conversation leaves the jump waiting. The right one takes it, and a
    // second look finds nothing, so a view that is rebuilt does not jump again.
    EXPECT_EQ(state.takeMessageJump(chat + 1), std::nullopt);
    EXPECT_EQ(state.takeMessageJump(chat), 42);
    EXPECT_EQ(state.takeMessageJump(chat), std::nullopt);
    state.openChatSearch(chat);
    EXPECT_FALSE(state.takeChatSearch(chat + 1));
    EXPECT_TRUE(state.takeChatSearch(chat));

    state.selectChats(IdSet{chat});
    EXPECT_EQ(state.selectedChats(), IdSet{chat});
    // No value means that nothing is being selected, which is a different state from a selection
    // with no chats in it.
    state.selectChats(std::nullopt);
    EXPECT_FALSE(state.selectedChats().has_value());
}

TEST_F(ConversationOps, WhoMayWriteAndWhoTypes) {
    AppState &state = *alice->state;
    const qint64 carol = service.createUser(QStringLiteral("carol"));
    // Builds a direct conversation with carol without storing it in the state, so the same
    // question can be asked with her present or gone. A null "left_at" means that she is still a
    // member.
    const auto direct = [&](bool left) {
        Conversation c = Conversation::fromJson(Json{
            {"id", 900}, {"kind", "direct"}, {"created_at", "2026-03-01T08:00:00Z"},
            {"members", Json::array({Json{{"user_id", alice->userId}, {"joined_at", "2026-03-01T08:00:00Z"}},
                                     Json{{"user_id", carol}, {"joined_at", "2026-03-01T08:00:00Z"},
                                          {"left_at", left ? Json("2026-03-02T08:00:00Z") : Json()}}})}});
        return c;
    };
    EXPECT_FALSE(state.canWriteIn(direct(false))) << "not a contact";
    EXPECT_TRUE(state.canWriteIn(direct(true))) << "the other one left";
    // Makes carol a contact by the event alone, and the answer for the same conversation turns to
    // yes.
    state._onEvent(QStringLiteral("contact"), Json{{"user", Json{{"id", carol}, {"display_name", "Carol"}}}});
    EXPECT_TRUE(state.canWriteIn(direct(false)));
    // Being blocked outweighs being a contact: she still is one at this point.
    state._onEvent(QStringLiteral("blocks"), Json{{"user_ids", Json::array()}, {"blocked_by_user_ids", {carol}}});
    EXPECT_FALSE(state.canWriteIn(direct(false))) << "she blocked me";
    // The rules on contacts and blocks concern direct conversations; a group asks for neither.
    EXPECT_TRUE(state.canWriteIn(state.conversations().at(chat))) << "a group";

    EXPECT_EQ(state.memberName(chat, bob->userId), QStringLiteral("bob"));
    // Without an id, or with one that no member has, the name falls back to a question mark and is
    // not left empty.
    EXPECT_EQ(state.memberName(chat, std::nullopt), QStringLiteral("?"));
    EXPECT_EQ(state.memberName(chat, 12345), QStringLiteral("?"));
    EXPECT_EQ(state.badgeOf(12345), QString());

    CallInfo call;
    call.conversationId = chat;
    call.peerId = bob->userId;
    EXPECT_EQ(state.callTitle(call), QStringLiteral("bob")) << "one to one: the caller";
    // Only this flag changes, while the peer stays set: for a group call the conversation gives
    // the title and the peer is passed over.
    call.group = true;
    EXPECT_EQ(state.callTitle(call), state.conversations().at(chat).displayTitle(alice->userId)) << "group: its title";
    call.conversationId = 4242;
    EXPECT_EQ(state.callTitle(call), QStringLiteral("?")) << "a conversation not loaded";

    EXPECT_EQ(state.typingKey(chat), std::nullopt);
    // An event without an "activity" is plain typing.
    state._onEvent(QStringLiteral("typing"), Json{{"conversation_id", chat}, {"user_id", bob->userId}});
    EXPECT_EQ(state.typingKey(chat), QStringLiteral("typing_one"));
    // Two people are active now, and the plural key wins over the kind of activity, which they do
    // not share.
    state._onEvent(QStringLiteral("typing"),
                   Json{{"conversation_id", chat}, {"user_id", carol}, {"activity", "recording"}});
    EXPECT_EQ(state.typingKey(chat), QStringLiteral("typing_many")) << "one of the two records";
    QStringList names = state.typingNames(chat);
    // Sorted so that the check does not depend on the order in which the names are kept.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("?"), QStringLiteral("bob")})) << "carol is no member";
    // The marks go by the clock alone; no event says that either of them stopped.
    clock.advance(std::chrono::seconds(7));
    EXPECT_EQ(state.typingKey(chat), std::nullopt) << "marks run out";
}

}  // namespace
