// Sending texts between two signed-in applications through the loopback
// service: the pending message, its replacement by the stored one, epoch
// rotation, pacing, lost answers and retry; then what is done to a message
// once it exists, each change seen by the other side.
#include "attachment_routes.h"
#include "many_clients.h"
#include "qt_printers.h"

#include "api/api_exception.h"

namespace {

QString messagesPath(qint64 conversationId) { return QStringLiteral("/api/conversations/%1/messages").arg(conversationId); }

// Gives each test two signed-in clients, alice and bob, sharing one direct chat. The helpers look
// at a send from three sides: the requests made, the messages the service stored, and what a
// client shows.
class Sending : public ManyClients {
protected:
    // The base is set up first, since signing in and creating the conversation use what it
    // prepares.
    void SetUp() override {
        ManyClients::SetUp();
        alice = &signIn(QStringLiteral("alice"));
        bob = &signIn(QStringLiteral("bob"));
        chat = conversation({alice, bob});
    }

    // Counts just the posts, because the same path may also be requested with other methods.
    int postsTo(const QString &path) const {
        int posts = 0;
        for (const ServiceRequest &request : service.requestsTo(path))
            posts += request.method == "POST" ? 1 : 0;
        return posts;
    }

    // How many messages the service stored with that client id.
    int storedWith(qint64 conversationId, const QString &clientId) {
        const auto &messages = service.conversations().at(conversationId).messages;
        // A stored message without a client id gives a null value, which never equals the id
        // looked for.
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [&](const Json &m) {
            return m.value("client_id", Json()) == Json(clientId.toStdString());
        }));
    }

    // Returns the messages whose text matches exactly, in the order the client lists them. Callers
    // that use value(0) get a default Message when there is no match, so a missing message shows
    // up in the next check instead of reading past the end.
    static QList<Message> withText(const Client &client, qint64 conversationId, const QString &text) {
        QList<Message> found;
        for (const Message &m : client.state->messages(conversationId))
            if (m.text == text)
                found.append(m);
        return found;
    }

    // The error is held as an exception pointer, so it is thrown again here to read its code. A
    // message without an error gives an empty string; an exception of another type is not caught
    // and would fail the test.
    static QString errorCode(const Message &message) {
        try {
            if (message.sendError())
                std::rethrow_exception(message.sendError());
        } catch (const ApiException &error) {
            return error.error;
        }
        return {};
    }

    // A message of the chat with one file of that id, its key 32 bytes of 'k'.
    Message withFile(qint64 fileId) const {
        const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        Message source;
        // An id the service does not know: the message is built here by hand and handed straight
        // to forward.
        source.id = 999;
        source.conversationId = chat;
        source.kind = QStringLiteral("file");
        source.text = QStringLiteral("le rapport");
        AttachmentRef attachment;
        attachment.id = fileId;
        attachment.name = QStringLiteral("rapport.pdf");
        attachment.key = key;
        attachment.thumbnailId = 4242;  // no such file: forwarded without it
        attachment.thumbnailKey = key;
        source.attachments = {attachment};
        return source;
    }

    // Both pointers and the chat id are filled by SetUp and are not released here.
    Client *alice = nullptr;
    Client *bob = nullptr;
    qint64 chat = 0;
};

TEST_F(Sending, ATextShowsPendingAtOnceThenAsTheStoredMessage) {
    QList<Message> seenAtFirstChange;
    // The connection is tied to this object. It is declared after the list the handler writes to,
    // so it is destroyed first and the handler cannot run on a dead list.
    QObject scope;
    QObject::connect(alice->state.get(), &AppState::changed, &scope, [&] {
        // Keeps the first non-empty list, so later changes, such as the stored message replacing
        // the pending one, do not overwrite the early view.
        if (seenAtFirstChange.isEmpty())
            seenAtFirstChange = alice->state->messages(chat);
    });
    runTask(alice->state->sendText(chat, QStringLiteral("bonjour"), 77));

    ASSERT_EQ(seenAtFirstChange.size(), 1);
    // A negative id marks a message known only on this device; the stored message has a positive
    // one.
    EXPECT_LT(seenAtFirstChange.first().id, 0);
    EXPECT_EQ(seenAtFirstChange.first().sendState, SendState::pending);
    EXPECT_EQ(seenAtFirstChange.first().replyToId(), 77);
    ASSERT_TRUE(waitUntil([&] { return shows(*bob, chat, QStringLiteral("bonjour")); }));
    // The sender's own event came back too: still one message, open, never opened again.
    ASSERT_TRUE(waitUntil([&] { return alice->state->opening().isEmpty(); }));
    const QList<Message> mine = alice->state->messages(chat);
    ASSERT_EQ(mine.size(), 1);
    EXPECT_GT(mine.first().id, 0);
    EXPECT_EQ(mine.first().sendState, SendState::sent);
    EXPECT_EQ(mine.first().e2eeState, E2EEState::open);
    // The client id is the link between the two: it stays the same while the negative id gives way
    // to the service's id.
    EXPECT_EQ(mine.first().clientId, seenAtFirstChange.first().clientId);
    EXPECT_EQ(mine.first().replyToId(), 77);
    EXPECT_FALSE(alice->state->canRetry(mine.first()));
    // The text travelled only inside the seal.
    const Json posted = service.requestsTo(messagesPath(chat)).back().json();
    EXPECT_FALSE(posted.contains("text"));
    EXPECT_TRUE(posted.contains("e2ee"));
}

TEST_F(Sending, LocalIdsCountDownForTheLifeOfTheProcess) {
    // -1 and -2 are the first two values of the counter, so nothing may create a pending message
    // before these two calls.
    const qint64 first = alice->state->_addPending(chat, QStringLiteral("text"), QStringLiteral("a")).id;
    const qint64 second = alice->state->_addPending(chat, QStringLiteral("text"), QStringLiteral("b")).id;
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -2);
    // Two ids made one after the other must differ. Each is two groups of digits joined by a
    // hyphen.
    const QStringList ids{alice->state->_newClientId(), alice->state->_newClientId()};
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+-\\d+$")).match(ids[0]).hasMatch()) << ids[0].toStdString();
}

// Epoch trouble answered by the service at each attempt: a new epoch follows
// "key_rotation_needed", a reload follows "epoch_conflict", three attempts at most.
TEST_F(Sending, EpochRotationMidSendTakesAtMostThreeAttempts) {
    // One row sets how many posts in a row are refused with the code, then the number of posts and
    // new epochs expected, and whether the message gets through.
    struct Case {
        const char *code;
        int refusals;
        int posts;
        int epochs;  // new epochs made, the first one included
        bool sent;
    };
    // With two "key_rotation_needed" refusals there are three posts, the last accepted, and three
    // epochs: the first one plus one after each refusal. A third refusal ends the send, so no
    // fourth epoch is made. "epoch_conflict" reloads instead, which leaves the epoch count at 1.
    const Case cases[] = {
        {"key_rotation_needed", 1, 2, 2, true},
        {"key_rotation_needed", 2, 3, 3, true},
        {"key_rotation_needed", 3, 3, 3, false},
        {"epoch_conflict", 1, 2, 1, true},
        {"epoch_conflict", 3, 3, 1, false},
    };
    for (const Case &c : cases) {
        // A new conversation for each case has no epoch and no posts yet, so the counts below
        // start from zero.
        const qint64 id = conversation({alice, bob});
        const QString keysPath = QStringLiteral("/api/conversations/%1/keys").arg(id);
        service.failNext("POST", messagesPath(id), ServiceResponse::error(409, QString::fromLatin1(c.code)), c.refusals);
        const QString text = QStringLiteral("%1 x%2").arg(QLatin1String(c.code)).arg(c.refusals);
        bool failed = false;
        try {
            runTask(alice->state->sendText(id, text));
        } catch (const ApiException &error) {
            failed = true;
            // When the attempts run out, the caller receives the service's own code.
            EXPECT_EQ(error.error, QLatin1String(c.code));
        }
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(failed, !c.sent);
        EXPECT_EQ(postsTo(messagesPath(id)), c.posts);
        EXPECT_EQ(postsTo(keysPath), c.epochs);
        const QList<Message> shown = alice->state->messages(id);
        // Repeated attempts must reuse the same message: one is shown whether the send succeeded
        // or failed.
        ASSERT_EQ(shown.size(), 1);
        if (c.sent) {
            EXPECT_GT(shown.first().id, 0);
            EXPECT_TRUE(waitUntil([&] { return shows(*bob, id, text); }));
        } else {
            EXPECT_EQ(shown.first().sendState, SendState::failed);
            EXPECT_EQ(errorCode(shown.first()), QLatin1String(c.code));
            EXPECT_TRUE(alice->state->canRetry(shown.first()));
        }
        // Removes any fault still set, so that one case cannot disturb the next.
        service.clearFaults();
    }
}

TEST_F(Sending, ARotationByTheOtherSideIsFollowedByTheNextSend) {
    runTask(alice->state->sendText(chat, QStringLiteral("avant")));
    ASSERT_TRUE(waitUntil([&] { return shows(*bob, chat, QStringLiteral("avant")); }));
    const QString path = QStringLiteral("/api/conversations/%1").arg(chat);
    // Bob's copy is read before he rotates, so its keyEpoch is the old one and serves as the mark
    // that Alice's epoch must pass at the end.
    const Conversation atBob = Conversation::fromJson(runTask(bob->state->api().get(path)));
    runTask(bob->state->e2ee().newEpoch(atBob));

    // Nothing in the test reloads the conversation for Alice. Her send has to end up on Bob's new
    // epoch by itself, and Bob must be able to read the result.
    runTask(alice->state->sendText(chat, QStringLiteral("après")));
    EXPECT_TRUE(waitUntil([&] { return shows(*bob, chat, QStringLiteral("après")); }));
    EXPECT_GT(alice->state->conversations().at(chat).keyEpoch, atBob.keyEpoch);
}

TEST_F(Sending, AnotherRefusalFailsAtOnceAndRetryPostsTheSameClientId) {
    runTask(alice->state->sendText(chat, QStringLiteral("d'abord")));  // the epoch exists now
    // Bob fetches the conversation the message tells him of: done before counting Alice's requests.
    ASSERT_TRUE(waitUntil([&] { return shows(*bob, chat, QStringLiteral("d'abord")); }));
    // A 403 is not epoch trouble, so the send must stop after one post, with no reload and no new
    // attempt.
    service.failNext("POST", messagesPath(chat), ServiceResponse::error(403, QStringLiteral("forbidden")));
    // Clearing the log makes the refused post request 0 and the retry request 1 in the comparison
    // below.
    service.clearRequests();
    EXPECT_THROW(runTask(alice->state->sendText(chat, QStringLiteral("refusé"))), ApiException);
    EXPECT_EQ(postsTo(messagesPath(chat)), 1);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/conversations/%1").arg(chat)).empty()) << "no reload";

    const Message failed = withText(*alice, chat, QStringLiteral("refusé")).value(0);
    ASSERT_EQ(failed.sendState, SendState::failed);
    ASSERT_TRUE(alice->state->canRetry(failed));
    runTask(alice->state->retry(failed));
    ASSERT_EQ(postsTo(messagesPath(chat)), 2);
    const auto &requests = service.requestsTo(messagesPath(chat));
    // The repeated client id is what lets the service recognise a message it may already have
    // stored.
    EXPECT_EQ(requests[0].json()["client_id"], requests[1].json()["client_id"]);
    EXPECT_EQ(withText(*alice, chat, QStringLiteral("refusé")).value(0).sendState, SendState::sent);
}

TEST_F(Sending, DiscardingAFailedMessageForgetsItsRetry) {
    // The first send creates the epoch, so the failure that follows comes from the message post
    // itself.
    runTask(alice->state->sendText(chat, QStringLiteral("d'abord")));
    service.failNext("POST", messagesPath(chat), ServiceResponse::error(500, QStringLiteral("internal")));
    EXPECT_THROW(runTask(alice->state->sendText(chat, QStringLiteral("perdu"))), ApiException);
    const Message failed = withText(*alice, chat, QStringLiteral("perdu")).value(0);
    // failed is a copy, so it can still be passed to canRetry and retry after the message has gone
    // from the list. With the retry forgotten, the call must post nothing.
    alice->state->discardFailed(failed);
    EXPECT_TRUE(withText(*alice, chat, QStringLiteral("perdu")).isEmpty());
    EXPECT_FALSE(alice->state->canRetry(failed));
    service.clearRequests();
    runTask(alice->state->retry(failed));
    EXPECT_EQ(postsTo(messagesPath(chat)), 0);
}

// Started together; the service answers the first post "too_fast" once.
TEST_F(Sending, TooFastKeepsTheOrderOfTheSends) {
    // Sent alone first, so that the epoch exists before the five sends start together. It also
    // gives the expected order its first entry.
    runTask(alice->state->sendText(chat, QStringLiteral("0")));
    service.failNext("POST", messagesPath(chat),
                     ServiceResponse::error(429, QStringLiteral("too_fast")).withHeader("Retry-After", "2"));
    // What one send ended with: done is set on success and on failure, and error stays null unless
    // an exception came out.
    struct Outcome {
        bool done = false;
        std::exception_ptr error;
    };
    // Sized before the sends start and never resized, since each running coroutine keeps a
    // reference to its own element.
    std::vector<Outcome> outcomes(5);
    std::vector<QCoro::Task<>> running;
    for (int i = 0; i < 5; ++i) {
        // The lambda captures nothing and receives everything as parameters. The closure is a
        // temporary that is gone after this statement, while parameters live in the coroutine's
        // frame, so a capture read after the first co_await would be dangling.
        running.push_back([](AppState &state, qint64 id, QString text, Outcome &outcome) -> QCoro::Task<> {
            // The exception is recorded rather than let out, so every send reaches done and the
            // wait below cannot hang on one that failed.
            try {
                co_await state.sendText(id, text);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            outcome.done = true;
        }(*alice->state, chat, QString::number(i + 1), outcomes[i]));
    }
    // The first send waits in the pacer; the others queue behind it.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> shown = alice->state->messages(chat);
        return std::any_of(shown.begin(), shown.end(), [](const Message &m) { return m.waiting; });
    }));
    // Each poll moves the test clock by half a second, so the 2 seconds of Retry-After pass in
    // four polls while events are still handled between them. A single large step could come
    // before a later send has begun its own wait.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(std::chrono::milliseconds(500));
        return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome &o) { return o.done; });
    }));
    // The refusal must stay hidden from the callers: the first send is repeated after its wait and
    // all five end without an error.
    for (const Outcome &outcome : outcomes)
        EXPECT_FALSE(outcome.error);
    QStringList order;
    for (const Message &m : alice->state->messages(chat)) {
        // Positive ids show that the messages on screen are the stored ones, so the order compared
        // below is not merely the order in which they were made pending.
        EXPECT_GT(m.id, 0);
        EXPECT_FALSE(m.waiting);
        order.append(m.text);
    }
    EXPECT_EQ(order, (QStringList{"0", "1", "2", "3", "4", "5"}));
}

// The answer is lost after the service stored the message (a dropped
// connection), or the service goes away before storing it (a restart): the
// message ends failed with retry offered, and the retry stores it once.
TEST_F(Sending, ALostAnswerOrAServiceRestartNeitherDuplicatesNorLosesTheMessage) {
    runTask(alice->state->sendText(chat, QStringLiteral("d'abord")));
    ASSERT_TRUE(waitUntil([&] { return shows(*bob, chat, QStringLiteral("d'abord")); }));
    // Alice's own event would settle the send: keep her realtime connection away.
    service.realtime().refuseConnectionsFor(std::chrono::seconds(60));
    // Refusing new connections comes before dropping the current one; in the other order the
    // client could reconnect in between.
    service.realtime().dropConnections(alice->userId);
    ASSERT_TRUE(waitUntil([&] { return !alice->state->realtimeConnected(); }));

    for (const bool storedBeforeTheDrop : {true, false}) {
        const QString text = storedBeforeTheDrop ? QStringLiteral("réponse perdue") : QStringLiteral("service relancé");
        SCOPED_TRACE(text.toStdString());
        // dropNext lets the service store the message and loses the answer, while a dropped()
        // response replaces the handling, so nothing is stored. Alice sees the same failure in
        // both cases.
        if (storedBeforeTheDrop)
            service.dropNext("POST", messagesPath(chat));
        else
            service.failNext("POST", messagesPath(chat), ServiceResponse::dropped());
        EXPECT_THROW(runTask(alice->state->sendText(chat, text)), ApiException);
        const Message failed = withText(*alice, chat, text).value(0);
        ASSERT_EQ(failed.sendState, SendState::failed);
        ASSERT_TRUE(alice->state->canRetry(failed));
        // Checks that the two faults really differ: one stored copy in the first case, none in the
        // second.
        EXPECT_EQ(storedWith(chat, *failed.clientId), storedBeforeTheDrop ? 1 : 0);

        runTask(alice->state->retry(failed));
        // In the first case the retry must find the copy already stored under this client id, in
        // the second it must create it. The count is 1 either way.
        EXPECT_EQ(storedWith(chat, *failed.clientId), 1);
        const QList<Message> shown = withText(*alice, chat, text);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_GT(shown.first().id, 0);
        EXPECT_EQ(shown.first().sendState, SendState::sent);
        EXPECT_FALSE(alice->state->canRetry(shown.first()));
        ASSERT_TRUE(waitUntil([&] { return shows(*bob, chat, text); }));
        // Bob must not see the message twice either, even though it was posted twice.
        EXPECT_EQ(withText(*bob, chat, text).size(), 1);
    }
}

TEST_F(Sending, ASendWhoseEventArrivesBeforeItsLostAnswerEndsSentOnce) {
    runTask(alice->state->sendText(chat, QStringLiteral("d'abord")));
    // Alice's realtime connection is left up here, so her own event and the loss of the answer
    // race each other.
    service.dropNext("POST", messagesPath(chat));
    // Both outcomes of the race are accepted. The flag serves only to say which one occurred if
    // the wait below times out.
    bool failed = false;
    try {
        runTask(alice->state->sendText(chat, QStringLiteral("vite")));
    } catch (const ApiException &) {
        failed = true;
    }
    // Either way, once the event came: one stored copy, sent, nothing left to retry.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> shown = withText(*alice, chat, QStringLiteral("vite"));
        // A positive id means the event has replaced the pending or failed message with the stored
        // one.
        return shown.size() == 1 && shown.first().id > 0;
    })) << "failed: " << failed;
    const Message shown = withText(*alice, chat, QStringLiteral("vite")).first();
    EXPECT_EQ(shown.sendState, SendState::sent);
    EXPECT_EQ(storedWith(chat, *shown.clientId), 1);
}

// Clients whose requests give up after a second without a byte.
class SendingWithAShortTimeout : public Sending {
protected:
    // The timeout is set before the base SetUp because that is where the clients are signed in and
    // would pick it up.
    void SetUp() override {
        requestIdleTimeout = std::chrono::seconds(1);
        Sending::SetUp();
    }
};

// The service stores the message but its answer never comes: the send fails
// in bounded time, holds no later send back, and its retry stores nothing twice.
TEST_F(SendingWithAShortTimeout, AnUnansweredSendFailsInTimeAndItsRetryStoresItOnce) {
    runTask(alice->state->sendText(chat, QStringLiteral("d'abord")));
    // Alice's own event would settle the send: keep her realtime connection away.
    service.realtime().refuseConnectionsFor(std::chrono::seconds(60));
    service.realtime().dropConnections(alice->userId);
    ASSERT_TRUE(waitUntil([&] { return !alice->state->realtimeConnected(); }));
    // The answer is held for 60 seconds, far beyond the one-second timeout, so the client gives up
    // first.
    service.delayNext("POST", messagesPath(chat), std::chrono::seconds(60));

    QElapsedTimer elapsed;
    elapsed.start();
    // The 20 seconds only keep the test from hanging. The real requirement is the check below:
    // under 10 seconds, ample room for a one-second timeout.
    EXPECT_THROW(runTask(alice->state->sendText(chat, QStringLiteral("sans réponse")), std::chrono::seconds(20)),
                 ApiException);
    EXPECT_LT(elapsed.elapsed(), 10000);
    const Message failed = withText(*alice, chat, QStringLiteral("sans réponse")).value(0);
    ASSERT_EQ(failed.sendState, SendState::failed);
    ASSERT_TRUE(alice->state->canRetry(failed));
    // The service stored the message before holding back its answer, so a retry under a new client
    // id would make a second copy.
    EXPECT_EQ(storedWith(chat, *failed.clientId), 1);

    // A later send must go through while the earlier one is still failed, and the retry comes
    // after it on purpose.
    runTask(alice->state->sendText(chat, QStringLiteral("ensuite")));
    runTask(alice->state->retry(failed));
    EXPECT_EQ(storedWith(chat, *failed.clientId), 1);
    const QList<Message> shown = withText(*alice, chat, QStringLiteral("sans réponse"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_GT(shown.first().id, 0);
    EXPECT_EQ(shown.first().sendState, SendState::sent);
}

// The message's own event arrives, then its answer is lost: the send ends
// without an error, the message sent once.
TEST_F(SendingWithAShortTimeout, ASendWhoseEventCameBeforeItsAnswerWasLostDoesNotFail) {
    // The realtime link is kept, unlike in the previous test, so the event can arrive within the
    // second before the request times out.
    runTask(alice->state->sendText(chat, QStringLiteral("d'abord")));
    service.delayNext("POST", messagesPath(chat), std::chrono::seconds(60));
    // By the time the request gives up, the event has already settled the send, so the timeout
    // must not be reported or leave a retry behind.
    EXPECT_NO_THROW(runTask(alice->state->sendText(chat, QStringLiteral("vite")), std::chrono::seconds(20)));
    const QList<Message> shown = withText(*alice, chat, QStringLiteral("vite"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_GT(shown.first().id, 0);
    EXPECT_EQ(shown.first().sendState, SendState::sent);
    EXPECT_FALSE(alice->state->canRetry(shown.first()));
    EXPECT_EQ(storedWith(chat, *shown.first().clientId), 1);
}

TEST_F(Sending, AMessageIsEditedReactedToStarredForwardedAndDeleted) {
    // A second conversation with the same two people, used as the target of the forward.
    const qint64 other = conversation({alice, bob});
    runTask(alice->state->sendText(chat, QStringLiteral("bonjour")));
    ASSERT_TRUE(waitUntil([&] { return shows(*bob, chat, QStringLiteral("bonjour")); }));
    const qint64 id = alice->state->messages(chat).first().id;

    // The message is looked up again before each action, so the action gets the current version
    // and not a copy from before the last change.
    runTask(alice->state->editMessage(*alice->state->findMessage(chat, id), QStringLiteral("bonjour à tous")));
    EXPECT_EQ(alice->state->findMessage(chat, id)->text, QStringLiteral("bonjour à tous"));
    ASSERT_TRUE(waitUntil([&] { return shows(*bob, chat, QStringLiteral("bonjour à tous")); }));
    // The edit replaces the message under the same id instead of adding one.
    EXPECT_EQ(bob->state->messages(chat).size(), 1);
    EXPECT_TRUE(bob->state->findMessage(chat, id)->editedAt().has_value());

    const Reaction thumbs{QStringLiteral("👍"), {bob->userId}};
    // There is no wait before the next check: Bob's view is updated from the answer to his
    // request. Alice learns of the reaction through her realtime link, so her side is polled.
    runTask(bob->state->toggleReaction(*bob->state->findMessage(chat, id), QStringLiteral("👍")));
    EXPECT_EQ(bob->state->findMessage(chat, id)->reactions, QList<Reaction>{thumbs}) << "the answer is the message";
    ASSERT_TRUE(waitUntil([&] { return alice->state->findMessage(chat, id)->reactions == QList<Reaction>{thumbs}; }));
    EXPECT_EQ(alice->state->findMessage(chat, id)->text, QStringLiteral("bonjour à tous")) << "the content stays open";
    // Tapping it again removes it.
    runTask(bob->state->toggleReaction(*bob->state->findMessage(chat, id), QStringLiteral("👍")));
    ASSERT_TRUE(waitUntil([&] { return alice->state->findMessage(chat, id)->reactions.isEmpty(); }));

    runTask(alice->state->setStarred(id, true));
    EXPECT_TRUE(alice->state->isStarred(id));
    EXPECT_EQ(alice->state->starredMessages().size(), 1);
    EXPECT_FALSE(bob->state->isStarred(id)) << "stars are the user's own";

    runTask(alice->state->forward(*alice->state->findMessage(chat, id), other));
    ASSERT_TRUE(waitUntil([&] { return shows(*bob, other, QStringLiteral("bonjour à tous")); }));
    EXPECT_TRUE(bob->state->messages(other).first().forwarded);

    runTask(alice->state->deleteMessage(*alice->state->findMessage(chat, id)));
    // Deleting leaves the message in place, marked as deleted, so findMessage still returns it on
    // both sides.
    ASSERT_TRUE(waitUntil([&] { return bob->state->findMessage(chat, id)->isDeleted(); }));
    ASSERT_TRUE(waitUntil([&] { return alice->state->findMessage(chat, id)->isDeleted(); }));
    EXPECT_TRUE(alice->state->starredMessages().isEmpty()) << "a deleted message is not listed as starred";
}

TEST_F(Sending, AForwardedAttachmentIsCopiedAndItsKeyTravelsInTheNewSeal) {
    const qint64 other = conversation({alice, bob});
    const auto &file = service.attachments().addFile(chat, alice->userId, QStringLiteral("file"), "scellé");
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    Message source = withFile(file.id);

    runTask(alice->state->forward(source, other));

    ASSERT_TRUE(waitUntil([&] { return shows(*bob, other, QStringLiteral("le rapport")); }));
    const Message atBob = bob->state->messages(other).first();
    ASSERT_EQ(atBob.attachments.size(), 1);
    const AttachmentRef copied = atBob.attachments.first();
    // The forward makes a new file in the target conversation with the same bytes. The id
    // therefore changes, while the key and the name are carried over unchanged.
    EXPECT_NE(copied.id, file.id);
    EXPECT_EQ(copied.key, key);
    EXPECT_EQ(copied.name, QStringLiteral("rapport.pdf"));
    // Thumbnail 4242 does not exist, so the forward goes on without it and leaves the id at 0
    // rather than failing.
    EXPECT_EQ(copied.thumbnailId, 0);
    EXPECT_EQ(service.attachments().attachments.at(copied.id).conversationId, other);
    EXPECT_EQ(service.attachments().attachments.at(copied.id).bytes, QByteArray("scellé"));
    // Alice can open the copy as well: its key is filed under the new id, decoded from base64 to
    // the 32 raw bytes.
    EXPECT_EQ(alice->state->fileKey(copied.id), QByteArray(32, 'k'));
    // Only ids travel in clear.
    const Json posted = service.requestsTo(messagesPath(other)).back().json();
    // The whole array is compared, so a key or a file name sent beside the id would fail the
    // check.
    EXPECT_EQ(posted["attachments"], Json::array({Json{{"id", copied.id}}}));

    // Without the file key nothing is asked of the service for that attachment.
    source.attachments.first().key.reset();
    service.clearRequests();
    EXPECT_THROW(runTask(alice->state->forward(source, other)), std::runtime_error);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/conversations/%1/attachments/%2/forward").arg(other).arg(file.id))
                    .empty());
    const QList<Message> failed = withText(*alice, other, QStringLiteral("le rapport"));
    // The first forward and the failed one have the same text, so two match. The failed one is the
    // newer and comes last.
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed.last().sendState, SendState::failed);
    EXPECT_TRUE(alice->state->canRetry(failed.last())) << "retried by its action";
}

TEST_F(Sending, AForwardAnsweredWithoutAnIdFailsTheSend) {
    const qint64 other = conversation({alice, bob});
    const qint64 fileId = service.attachments().addFile(chat, alice->userId, QStringLiteral("file"), "scellé").id;
    // A 200 answer with no "id" looks like success by its status alone. The send must notice the
    // missing id and fail before the message is posted.
    service.failNext("POST", QStringLiteral("/api/conversations/%1/attachments/%2/forward").arg(other).arg(fileId),
                     ServiceResponse::json(200, Json{{"ok", true}}));
    EXPECT_ANY_THROW(runTask(alice->state->forward(withFile(fileId), other)));
    const QList<Message> shown = withText(*alice, other, QStringLiteral("le rapport"));
    // The message was already shown as pending, so it stays in the list as failed instead of
    // disappearing.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().sendState, SendState::failed);
    EXPECT_EQ(postsTo(messagesPath(other)), 0) << "no message names a file 0";
}

}  // namespace
