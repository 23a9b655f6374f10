/*
 * Runs several signed-in applications against one loopback service and checks that each ends up
 * with the right messages and marks whatever the timing. A sealed message is posted by one client
 * and told to the others through the realtime channel; the receiver fetches the conversation or
 * key it lacks, opens the message and then signals it. What the channel missed comes with a sync
 * that asks from the cursor on. The tests set up the awkward moments by delaying or failing one
 * request, dropping connections, or starting a sync before the change it competes with.
 */
#include "many_clients.h"

#include "storage/local_db.h"

#include <functional>

namespace {

TEST_F(ManyClients, AMessageArrivesDecryptedThroughRealtime) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    Client &carol = signIn(QStringLiteral("carol"));
    const qint64 id = conversation({&alice, &bob, &carol});
    // Keeps the text as it is when the signal fires. A signal sent before the message was opened
    // would leave an empty string here, and a repeated one a second entry.
    QList<QString> notifiedAtBob;
    QObject scope;  // the connection ends with this test's locals
    QObject::connect(bob.state.get(), &AppState::incomingMessage, &scope,
                     [&notifiedAtBob](const Message &m) { notifiedAtBob.append(m.text); });

    send(alice, id, QStringLiteral("bonjour à tous"));

    EXPECT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("bonjour à tous")); }));
    EXPECT_TRUE(waitUntil([&] { return shows(carol, id, QStringLiteral("bonjour à tous")); }));
    EXPECT_TRUE(waitUntil([&] { return shows(alice, id, QStringLiteral("bonjour à tous")); }))
        << "the sender's own copy opens too";
    EXPECT_EQ(notifiedAtBob, QList<QString>{QStringLiteral("bonjour à tous")}) << "notified once it opened";
    EXPECT_TRUE(bob.state->opening().isEmpty());
}

// The conversation is made after bob's last sync, and nothing but the
// message tells him of it.
TEST_F(ManyClients, AMessageOfAConversationNotLoadedYetIsShownWithItsConversation) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    runTask(alice.state->sync());  // only bob is left not knowing it
    ASSERT_FALSE(bob.state->conversations().contains(id));
    // Records, at the moment of each signal, whether the conversation was already listed, since
    // looking afterwards could not tell a signal that came too early.
    QList<bool> listedWhenTold;
    QObject scope;
    QObject::connect(bob.state.get(), &AppState::incomingMessage, &scope, [&](const Message &m) {
        listedWhenTold.append(bob.state->conversations().contains(m.conversationId));
    });

    // Both bodies are sealed before the requests are counted, because sealing fetches the same
    // conversation path for alice. Done later, her requests would be counted as bob's and would
    // use up the delay meant for him.
    const Json first = sealedText(alice, id, QStringLiteral("premier"));
    const Json second = sealedText(alice, id, QStringLiteral("second"));
    const std::size_t lookUps = service.requestsTo(conversationPath(id)).size();
    // Holds the answer to bob's fetch long enough for the second message to arrive while it is
    // under way. The second must wait for that fetch and not start its own.
    service.delayNext("GET", conversationPath(id), std::chrono::milliseconds(200));
    post(alice, id, first);
    post(alice, id, second);

    EXPECT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("premier")) && shows(bob, id, QStringLiteral("second")); }));
    EXPECT_TRUE(bob.state->conversations().contains(id));
    EXPECT_EQ(listedWhenTold, (QList<bool>{true, true})) << "each told once, with its conversation listed";
    EXPECT_EQ(service.requestsTo(conversationPath(id)).size(), lookUps + 1) << "one fetch by bob for both";
}

// A message cannot be shown without its conversation. When the fetch fails it is left out
// entirely, with no entry in the list and no signal.
TEST_F(ManyClients, AMessageWhoseConversationCannotBeFetchedIsNeitherShownNorTold) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    runTask(alice.state->sync());
    int told = 0;
    QObject scope;
    QObject::connect(bob.state.get(), &AppState::incomingMessage, &scope, [&told](const Message &) { ++told; });

    // Sealed before failNext(), which applies to the next request for this path. Alice's own
    // look-up while sealing would otherwise take the failure in place of bob's.
    const Json body = sealedText(alice, id, QStringLiteral("perdu"));
    const std::size_t lookUps = service.requestsTo(conversationPath(id)).size();
    service.failNext("GET", conversationPath(id), ServiceResponse::json(404, Json{{"error", "not_found"}}));
    post(alice, id, body);

    ASSERT_TRUE(waitUntil([&] { return service.requestsTo(conversationPath(id)).size() == lookUps + 1; }));
    // An absence cannot be waited for. Once bob's request has been seen, this leaves time for a
    // message wrongly kept to show up.
    runEventsFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(bob.state->conversations().contains(id));
    EXPECT_TRUE(bob.state->messages(id).isEmpty());
    EXPECT_EQ(told, 0);
}

TEST_F(ManyClients, ManyMessagesOpenAwayFromTheLoopAndAreToldInTheOrderSent) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    QStringList sent;
    QStringList notifiedAtBob;
    QObject scope;
    // The first message makes the epoch whose key bob fetches; those after it open with the key held.
    send(alice, id, QStringLiteral("premier"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("premier")); }));
    // Connected only after the first message was shown, so the list is meant to hold just the
    // thirty that follow and can be compared with what was sent.
    QObject::connect(bob.state.get(), &AppState::incomingMessage, &scope,
                     [&notifiedAtBob](const Message &m) { notifiedAtBob.append(m.text); });

    for (int i = 1; i <= 30; ++i) {
        sent.append(QStringLiteral("message %1").arg(i));
        send(alice, id, sent.back());
    }

    EXPECT_TRUE(waitUntil([&] { return notifiedAtBob.size() == sent.size(); }));
    // Compares the order too: openings may finish in another order than they began, yet the
    // signals must follow the order of sending.
    EXPECT_EQ(notifiedAtBob, sent);
    EXPECT_TRUE(bob.state->opening().isEmpty());
}

TEST_F(ManyClients, MessagesLeftPendingWhileTheirKeyIsFetchedOpenOnceItCame) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // The first opening at bob fetches the new epoch's key; those arriving
    // meanwhile stay pending and are opened again once it came.
    QStringList sent;
    // Nothing is awaited at bob between the sends, so later messages can arrive while the key for
    // the first is still being fetched.
    for (int i = 1; i <= 8; ++i) {
        sent.append(QStringLiteral("pendant la recherche %1").arg(i));
        send(alice, id, sent.back());
    }

    for (const QString &text : sent)
        EXPECT_TRUE(waitUntil([&] { return shows(bob, id, text); })) << text.toStdString();
    // Checked apart from the texts: a message that is shown but still listed as opening would be
    // left behind by the second attempt.
    EXPECT_TRUE(waitUntil([&] { return bob.state->opening().isEmpty(); }));
}

TEST_F(ManyClients, AMessageMissedWhileAwayArrivesByTheSyncAfterReconnecting) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    send(alice, id, QStringLiteral("premier"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("premier")); }));

    // The refusal is set before the drop, so a quick reconnection cannot succeed before the next
    // message has been sent.
    service.realtime().refuseConnectionsFor(std::chrono::milliseconds(300));
    service.realtime().dropConnections(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !bob.state->realtimeConnected(); }));
    // Bob has no channel at this point, so only a later sync can bring this one.
    send(alice, id, QStringLiteral("pendant l'absence"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows(bob, id, QStringLiteral("pendant l'absence")));

    // Reconnection: "ready" runs the full sync, which brings the message in.
    const bool arrived = waitUntil([&] {
        // The reconnection timer runs on the virtual clock, so each poll moves it on by a second;
        // without that bob would stay disconnected until the wait gives up.
        clock.advance(std::chrono::seconds(1));
        return shows(bob, id, QStringLiteral("pendant l'absence"));
    });
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(bob.state->realtimeConnected());
}

// Two connections overlap one slow sync. The message stored between them is neither in the page
// already made nor told live, so the second connection needs a sync of its own once the first has
// finished.
TEST_F(ManyClients, AMessageStoredAfterASyncsLastPageArrivesWithoutAnotherReconnection) {
    using namespace std::chrono_literals;
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    send(alice, id, QStringLiteral("premier"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("premier")); }));

    // Bob reconnects; the page of his sync is made at once, its answer arrives late.
    const qsizetype before = syncsAskedBy(bob).size();
    service.delayNext("GET", QStringLiteral("/api/sync"), 1500ms);
    service.realtime().dropConnections(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !bob.state->realtimeConnected(); }));
    ASSERT_TRUE(reconnected(bob));
    // The request must have reached the service before the next drop, so that its page is made
    // without the message sent below.
    ASSERT_TRUE(waitUntil([&] { return syncsAskedBy(bob).size() > before; }));
    // Dropped again meanwhile: a message stored after that page, while he is away.
    service.realtime().dropConnections(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !bob.state->realtimeConnected(); }));
    send(alice, id, QStringLiteral("après la dernière page"));
    ASSERT_TRUE(reconnected(bob));
    EXPECT_TRUE(bob.state->syncing()) << "the first answer is still on its way";
    // Told live before any sync of this connection ended: it must not move the
    // cursor past the message he missed.
    send(alice, id, QStringLiteral("en direct"));
    // This message has a higher id than the one missed. If it moved the cursor now, the following
    // sync would ask from beyond the missed message and never receive it.
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("en direct")); }));
    EXPECT_TRUE(bob.state->syncing()) << "told before the first answer came";

    // No further drop is made, so the message must come from a sync that follows the delayed one
    // by itself.
    EXPECT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("après la dernière page")); }));
}

// Messages told live move the cursor: after a drop, the one sync asks only
// for what came after the last of them, and what was missed still arrives.
TEST_F(ManyClients, AReconnectionAsksOnlyForWhatCameAfterTheLastMessageToldLive) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    qint64 lastLive = 0;
    for (const QString &text : {QStringLiteral("un"), QStringLiteral("deux"), QStringLiteral("trois")})
        lastLive = post(alice, id, sealedText(alice, id, text))["id"].get<qint64>();
    // Waits for the sync to end as well, because messages told live move the cursor only when no
    // sync is still owed.
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("trois")) && !bob.state->syncing(); }));
    EXPECT_EQ(bob.state->cursor(), lastLive);

    const qsizetype before = syncsAskedBy(bob).size();
    service.realtime().refuseConnectionsFor(std::chrono::milliseconds(300));
    service.realtime().dropConnections(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !bob.state->realtimeConnected(); }));
    send(alice, id, QStringLiteral("pendant l'absence"));
    ASSERT_TRUE(reconnected(bob));

    EXPECT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("pendant l'absence")) && !bob.state->syncing(); }));
    // mid(before) leaves only the syncs asked since the drop. There must be exactly one and it
    // must start at the last live message: had that one the id 3, the list would be {"3"}.
    EXPECT_EQ(syncsAskedBy(bob).mid(before), QStringList{QString::number(lastLive)});
}

// A message that could not be kept (its conversation would not load) holds
// the cursor below it though later ones arrive live; the next sync brings it.
TEST_F(ManyClients, AMessageThatCouldNotBeKeptComesWithTheNextSyncThoughLaterOnesWereToldLive) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 known = conversation({&alice, &bob});
    send(alice, known, QStringLiteral("avant"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, known, QStringLiteral("avant")); }));
    // Made after bob's last sync, so the message itself is the first he hears of it and he has to
    // fetch the conversation.
    const qint64 unknown = conversation({&alice, &bob});
    runTask(alice.state->sync());
    const Json body = sealedText(alice, unknown, QStringLiteral("perdu"));
    const std::size_t lookUps = service.requestsTo(conversationPath(unknown)).size();
    service.failNext("GET", conversationPath(unknown), ServiceResponse::json(404, Json{{"error", "not_found"}}));
    // The id is kept to compare with the cursor, which counts in message ids across all
    // conversations.
    const qint64 lost = post(alice, unknown, body)["id"].get<qint64>();
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo(conversationPath(unknown)).size() == lookUps + 1; }));
    runEventsFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(bob.state->messages(unknown).isEmpty());

    send(alice, known, QStringLiteral("après"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, known, QStringLiteral("après")); }));
    // With the ids 1 for the first message, 2 for the lost one and 3 for the last, the cursor must
    // stay below 2 although 3 is shown. The next sync then returns 2 again; a cursor at 3 would
    // lose it for good.
    EXPECT_LT(bob.state->cursor(), lost);

    service.realtime().dropConnections(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !bob.state->realtimeConnected(); }));
    ASSERT_TRUE(reconnected(bob));
    // failNext() applied to one request only, so this time the conversation loads and the message
    // can be kept.
    EXPECT_TRUE(waitUntil([&] { return shows(bob, unknown, QStringLiteral("perdu")); }));
}

// A message removed while its opening runs on a worker stays removed, and
// a conversation that went is not written to the store again.
TEST_F(ManyClients, AMessageRemovedWhileItOpensDoesNotComeBack) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    // Bob is handed each event by the test, at a moment of its choosing.
    service.realtime().refuseConnectionsFor(std::chrono::seconds(60));
    service.realtime().dropConnections(bob.userId);
    ASSERT_TRUE(waitUntil([&] { return !bob.state->realtimeConnected(); }));
    struct Removal {
        const char *name;
        std::function<void(AppState &, qint64 conversationId, qint64 messageId)> remove;
    };
    // Three ways for a message to go while a worker still holds it: by its id, with its whole
    // conversation, or by a new list without it. In each case the result that comes back must find
    // its message gone and be dropped.
    const QList<Removal> removals{
        {"hidden for me", [](AppState &state, qint64, qint64 messageId) { state._dropHidden({messageId}); }},
        {"its conversation removed",
         [](AppState &state, qint64 conversationId, qint64) { state._forgetConversations({conversationId}); }},
        {"its list emptied", [](AppState &state, qint64 conversationId, qint64) { state.setMessages(conversationId, {}); }},
    };
    for (const Removal &removal : removals) {
        SCOPED_TRACE(removal.name);
        // A new conversation for each case, so that a removal cannot hide what a previous one left
        // behind.
        const qint64 id = conversation({&alice, &bob});
        send(alice, id, QStringLiteral("bientôt parti"));
        const Json stored = service.conversations().at(id).messages.back();
        const qint64 messageId = stored["id"].get<qint64>();
        // Bob is offline and has not heard of the conversation. It must be known to him first,
        // otherwise the event would start a fetch and not an opening.
        runTask(bob.state->_reloadConversation(id));

        bob.state->_onEvent(QStringLiteral("message"), stored);
        // No event is processed between the delivery and the removal. The worker's result needs a
        // turn of the loop to be taken in, so the removal comes first however fast the worker is.
        ASSERT_FALSE(bob.state->opening().isEmpty());
        removal.remove(*bob.state, id, messageId);
        ASSERT_TRUE(waitUntil([&] { return bob.state->opening().isEmpty(); }));

        EXPECT_FALSE(bob.state->findMessage(id, messageId));
        // Pending writes are forced out before the store is read; a message wrongly saved could
        // otherwise still be waiting and go unnoticed.
        runTask(bob.state->flushNow());
        const std::optional<QByteArray> entry =
            runTask(bob.state->db()->readSealed(QStringLiteral("conv/") + QString::number(id)));
        // No entry at all is a valid result, as for a removed conversation, and is read as an
        // empty list.
        for (const Json &saved : entry ? parseJson(*entry) : Json::array())
            EXPECT_NE(saved.value("id", Json()), Json(messageId)) << "written again";
    }
}

TEST_F(ManyClients, AMigratedCopyThatDoesNotVerifyIsNotShownAsAuthentic) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    send(alice, id, QStringLiteral("scellé"));  // makes epoch 1, whose key bob holds once it opened
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("scellé")); }));

    // A legacy plaintext message, then its migrated copy with a forged signature.
    const qint64 deviceId = *alice.state->e2ee().deviceId();
    const Json legacy{{"id", 900}, {"conversation_id", id}, {"sender_id", alice.userId}, {"kind", "text"},
                      {"text", "ancien texte"}, {"created_at", "2026-03-01T08:00:00.000Z"}, {"seq", 900}};
    // Delivered first and in clear, so bob already shows a readable text that the migrated copy
    // can take over.
    bob.state->_onEvent(QStringLiteral("message"), legacy);
    Json migrated = legacy;
    // A higher seq than the 900 of the legacy copy; a lower one would be ignored as older and
    // nothing would be checked.
    migrated["seq"] = 901;
    migrated["text"] = "";
    migrated["e2ee"] = Json{{"epoch", 1},           {"device_id", deviceId},  {"version", 0},
                            {"ciphertext", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
                            {"signature", "AAAA"}, {"migrated_by", alice.userId}};
    bob.state->_onEvent(QStringLiteral("message"), migrated);

    const auto legacyAtBob = [&bob, id]() -> std::optional<Message> {
        for (const Message &m : bob.state->messages(id))
            if (m.id == 900)
                return m;
        return std::nullopt;
    };
    // The old text stays open while the copy is being checked, so the test waits for the state to
    // leave open. Looking at once would see only that interval.
    ASSERT_TRUE(waitUntil([&] { return legacyAtBob() && legacyAtBob()->e2eeState != E2EEState::open; }));
    EXPECT_EQ(legacyAtBob()->e2eeState, E2EEState::failed);
    // The failed check must also withdraw the plaintext carried over, or an unproven text would
    // remain on display.
    EXPECT_TRUE(legacyAtBob()->text.isEmpty());
}

}  // namespace

// A sync page computed before a block, a removal or an unblock arrives after
// it: the sync asks once more, so the change is not undone.
TEST_F(ManyClients, AContactChangeMadeWhileASyncPageTravelsOutlivesThatPage) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    service.delayNext("GET", QStringLiteral("/api/sync"), std::chrono::milliseconds(500));
    // A QCoro task starts when it is called, so the request is already on its way when the next
    // line blocks the user. The task is kept and awaited only afterwards.
    QCoro::Task<> blocking = bob.state->sync();
    runTask(bob.state->blockUser(alice.userId));
    // The sync has to finish before the result is read: its late page, made before the block, is
    // what could undo it.
    runTask(std::move(blocking));
    EXPECT_TRUE(bob.state->isBlocked(alice.userId));

    // The opposite direction: this page still lists alice as blocked and must not bring the block
    // back.
    service.delayNext("GET", QStringLiteral("/api/sync"), std::chrono::milliseconds(500));
    QCoro::Task<> unblocking = bob.state->sync();
    runTask(bob.state->unblockUser(alice.userId));
    runTask(std::move(unblocking));
    EXPECT_FALSE(bob.state->isBlocked(alice.userId));
}

// The same for a conversation's marks, its mute and its lock.
TEST_F(ManyClients, AConversationChangeMadeWhileASyncPageTravelsOutlivesThatPage) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    AppState &state = *bob.state;
    runTask(state.setLockCode(QStringLiteral("2468")));
    struct Change {
        const char *name;
        // A function and not a task, because a task would start while the table is being built,
        // before the sync it has to compete with.
        std::function<QCoro::Task<>()> make;
        std::function<bool()> holds;
    };
    // The order matters: "unarchive", "unmute" and "unlock" each start from what an earlier row
    // set, so the delayed page carries the opposite value and would visibly undo the change. A
    // mute is given in seconds, and 0 ends it.
    const Change changes[] = {
        {"archive", [&] { return state.setArchived(id, true); }, [&] { return state.isArchived(id); }},
        {"unarchive", [&] { return state.setArchived(id, false); }, [&] { return !state.isArchived(id); }},
        {"favourite", [&] { return state.setFavorite(id, true); }, [&] { return state.isFavorite(id); }},
        {"mute", [&] { return state.setMute(id, 3600); }, [&] { return state.isMuted(id); }},
        {"unmute", [&] { return state.setMute(id, 0); }, [&] { return !state.isMuted(id); }},
        {"lock", [&] { return state.setLocked(id, true); }, [&] { return state.isLocked(id); }},
        {"unlock", [&] { return state.setLocked(id, false); }, [&] { return !state.isLocked(id); }},
    };
    for (const Change &change : changes) {
        // Set again on each pass, since the delay is used up by one request. The change on the
        // third line below is meant to complete within these 500 ms.
        service.delayNext("GET", QStringLiteral("/api/sync"), std::chrono::milliseconds(500));
        QCoro::Task<> syncing = state.sync();
        runTask(change.make());
        runTask(std::move(syncing));
        // Read only after both tasks have ended, so it shows the state that remains and not one
        // the late page could still change.
        EXPECT_TRUE(change.holds()) << change.name;
    }
}
