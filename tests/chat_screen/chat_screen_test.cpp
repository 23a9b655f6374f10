/*
 * Plays whole conversations between clients that share one service, by typing and clicking in
 * their windows, and checks both the screens and the state behind them. Most tests sign alice and
 * bob in, join them, open the chat and act. Text goes from the composer through the service to the
 * other client, so remote results are awaited with waitUntil(), while local effects are often
 * checked at once. Messages are looked up by their text, and an id above zero is taken as the sign
 * that the service has accepted one. Failing answers are set up with service.failNext().
 */
#include "chat_screen_window.h"

#include "screens/chat/chat_search_bar.h"
#include "screens/chat/composer_rules.h"
#include "state/device_settings.h"
#include "screens/chat/painted/status_ticks.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <functional>

TEST_F(ChatScreenClients, TypedTextReachesThePeerWhoReadsIt) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bottom(), "composer");
    // Bob's screen is open before anything is sent, so the message counts as read on arrival
    // without a further action of his.
    ASSERT_NE(openChat(bob, id), nullptr);

    typeAndSend(alice, QStringLiteral("bonjour Bob"));
    // The first letter is capitalised and the field is emptied at once.
    EXPECT_TRUE(alice.find<ComposerField>(QStringLiteral("composer-field"))->text().isEmpty());
    EXPECT_TRUE(showsText(alice, QStringLiteral("Bonjour Bob")));
    // Bob's open screen shows the opened text as it arrives, and reads it.
    ASSERT_TRUE(waitUntil([&] { return showsText(bob, QStringLiteral("Bonjour Bob")); }));
    // find() goes by the text as stored, with its capital letter, and not by what was typed.
    const qint64 messageId = find(alice, id, QStringLiteral("Bonjour Bob"))->id;
    ASSERT_GT(messageId, 0);
    // Alice's tick for it turns to read.
    ASSERT_TRUE(waitUntil([&] {
        // The message and the conversation are both fetched again at each poll, since the tick is
        // worked out from the two together and the peer's progress is kept in the conversation.
        const Message mine = *find(alice, id, QStringLiteral("Bonjour Bob"));
        return tickState(mine, alice.state->conversations().at(id), alice.userId) == TickState::read;
    }));
}

TEST_F(ChatScreenClients, ReplyAndEditThroughTheComposer) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    runTask(bob.state->sendText(id, QStringLiteral("On se voit demain ?")));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("On se voit demain ?")).has_value(); }));
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);

    // A copy taken now, so its id can be compared later with the one the answer refers to.
    const Message question = *find(alice, id, QStringLiteral("On se voit demain ?"));
    view->composer()->startReply(question);
    auto *title = alice.find<QLabel>(QStringLiteral("composer-banner-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Replying to bob");
    typeAndSend(alice, QStringLiteral("oui, à 10 h"));
    // Sending ends the reply at once, without waiting for the service, so the next text would not
    // become a reply too.
    EXPECT_EQ(alice.find(QStringLiteral("composer-banner")), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const auto answer = find(bob, id, QStringLiteral("Oui, à 10 h"));
        // Checked on Bob's side, which proves that the reference travelled with the message and is
        // not just known to alice's screen.
        return answer && answer->replyToId() == question.id;
    }));

    // Edits are addressed by the id the service gave, so the answer has to be accepted before it
    // can be edited.
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("Oui, à 10 h"))->id > 0; }));
    view->composer()->startEdit(*find(alice, id, QStringLiteral("Oui, à 10 h")));
    auto *field = alice.find<ComposerField>(QStringLiteral("composer-field"));
    EXPECT_EQ(field->text(), "Oui, à 10 h");
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("composer-banner-title"))->text(), "Editing message");
    // Starting an edit fills the field with the old text. Selecting it all makes the typed words
    // replace it; otherwise the two would be joined.
    field->selectAll();
    typeInto(field, QStringLiteral("Oui, à 11 h"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto edited = find(bob, id, QStringLiteral("Oui, à 11 h"));
        // The new text alone could come from a second message; the edit time shows that the
        // existing one was changed.
        return edited && edited->editedAt().has_value();
    }));
    // My own screen follows once the service's answer or event arrives.
    EXPECT_TRUE(waitUntil([&] { return showsText(alice, QStringLiteral("Oui, à 11 h")); }));
}

TEST_F(ChatScreenClients, ConversationSeenAliveOnBothScreens) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ASSERT_NE(openChat(alice, id), nullptr);
    ASSERT_NE(openChat(bob, id), nullptr);

    typeAndSend(alice, QStringLiteral("Première version"));
    ASSERT_TRUE(waitUntil([&] { return showsText(bob, QStringLiteral("Première version")); }));
    // Kept for its id: the text changes below, and the row is still looked up by this id on both
    // screens.
    const Message first = *find(alice, id, QStringLiteral("Première version"));

    // Edited: both screens show the new text.
    shownChat(alice)->composer()->startEdit(first);
    auto *field = alice.find<ComposerField>(QStringLiteral("composer-field"));
    // The field holds the old text after startEdit(), so it is selected for the typing to replace
    // it.
    field->selectAll();
    typeInto(field, QStringLiteral("Version corrigée"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return showsText(bob, QStringLiteral("Version corrigée")); }));
    EXPECT_TRUE(showsText(alice, QStringLiteral("Version corrigée")));

    // A reaction of Bob's: its pill shows under the bubble on both screens.
    runTask(bob.state->toggleReaction(*find(bob, id, QStringLiteral("Version corrigée")), QStringLiteral("👍")));
    // The same id finds the row on either client. The reaction is searched in the row's text,
    // because the rows are read through shownRow() and not as separate widgets.
    for (const ChatClient *client : {&alice, &bob})
        ASSERT_TRUE(waitUntil([&] {
            const auto row = shownRow(*client, first.id);
            return row && row->text.contains(QStringLiteral("👍"));
        }));

    // Deleted for everyone: the text leaves both screens.
    runTask(alice.state->deleteMessage(*find(alice, id, QStringLiteral("Version corrigée"))));
    ASSERT_TRUE(waitUntil([&] { return !showsText(bob, QStringLiteral("Version corrigée")); }));
    ASSERT_TRUE(waitUntil([&] { return !showsText(alice, QStringLiteral("Version corrigée")); }));
}

TEST_F(ChatScreenClients, TheKeyboardStaysWhereTheUserPutItWhileMessagesArrive) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    auto *field = alice.find<ComposerField>(QStringLiteral("composer-field"));
    // The focus may arrive a few turns of the event loop after the opening, and the key presses
    // below depend on it starting in the field.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; })) << "an opened conversation is ready for writing";

    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that pair.
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), alice.find(QStringLiteral("composer-emoji"))) << "the emoji button is left of the field";
    // Sent to whatever holds the focus now, as a real key press would be; the assertion above has
    // established that it is the emoji button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), view->messageList()) << "Shift+Tab goes from the composer to the messages";
    runTask(bob.state->sendText(id, QStringLiteral("Des nouvelles")));
    ASSERT_TRUE(waitUntil([&] { return showsText(alice, QStringLiteral("Des nouvelles")); }));
    // The text is already shown, yet a change of focus could still be queued. Two rounds run such
    // events and those they queue in turn, so a late grab of the keyboard would be noticed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), view->messageList()) << "the arrival leaves the keyboard in the messages";
}

// A screen reader walks the conversation as it is seen: header, messages, composer, whichever part was made last.
TEST_F(ChatScreenClients, AScreenReaderMeetsTheHeaderTheMessagesAndTheComposerInThatOrder) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-header")) != nullptr; }));
    // Filled in reading order: a parent comes before its children, and the children come in the
    // order the accessibility tree gives them.
    QList<QObject *> read;
    // A std::function, because the lambda calls itself by name, which a lambda held in an auto
    // variable cannot do while it is being defined.
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            // The interface may return null for a child, and such a place is skipped rather than
            // walked into.
            if (!child)
                continue;
            read.append(child->object());
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(view));
    const qsizetype header = read.indexOf(alice.find(QStringLiteral("chat-header")));
    const qsizetype list = read.indexOf(view->messageList());
    const qsizetype composer = read.indexOf(alice.find(QStringLiteral("composer-field")));
    // indexOf() gives -1 for something not found. With the header at 0 or more, the two
    // comparisons also prove that the list and the composer were met: a missing list would be -1
    // and could not come after the header.
    ASSERT_GE(header, 0);
    EXPECT_LT(header, list);
    EXPECT_LT(list, composer);
}

TEST_F(ChatScreenClients, AFailedSendShowsItsBarAndRetryDeliversIt) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ASSERT_NE(openChat(alice, id), nullptr);
    const QString path = QStringLiteral("/api/conversations/%1/messages").arg(id);
    // The -1 keeps the fault in place until clearFaults() is called, so automatic attempts in the
    // meantime would fail too. Left out, as in the test of a failed edit, the fault covers one
    // request.
    service.failNext("POST", path, ServiceResponse::json(503, Json{{"error", "unavailable"}}), -1);

    typeAndSend(alice, QStringLiteral("Personne ne répond"));
    ASSERT_TRUE(waitUntil([&] {
        const auto failed = find(alice, id, QStringLiteral("Personne ne répond"));
        return failed && failed->sendState == SendState::failed;
    }));
    // The id the message has before the service accepts it. The row is found by it, and it is
    // replaced once the retry succeeds.
    const qint64 localId = find(alice, id, QStringLiteral("Personne ne répond"))->id;
    ASSERT_TRUE(waitUntil([&] { return shownRow(alice, localId).has_value(); }));

    // The service is back: a tap on the bar's retry sends the same message.
    service.clearFaults();
    // Counts the requests made so far, so the sweep below can tell that a click has caused a new
    // one.
    const std::size_t postsBefore = service.requestsTo(path).size();
    const MessageListView::ShownRow row = *shownRow(alice, localId);
    // The rows are painted in the list and not built from widgets, so the clicks go to its
    // viewport at positions taken from the row's rectangle.
    QWidget *viewport = shownChat(alice)->messageList()->viewport();
    // The bar lies under the bubble; its retry button comes before the discard button.
    for (int y = row.rect.bottom() - 2; y > row.rect.top() && service.requestsTo(path).size() == postsBefore; y -= 6)
        for (int x = row.rect.left() + 4; x < row.rect.right() && service.requestsTo(path).size() == postsBefore; x += 8) {
            // A vanished message means that the sweep hit the discard button, so the test stops
            // with that reason instead of running into a timeout.
            if (!find(alice, id, QStringLiteral("Personne ne répond")))
                FAIL() << "the message was discarded";
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(x, y));
            // Lets the click's work run before the count is tested again; otherwise the sweep
            // could go on past the right button.
            QCoreApplication::processEvents();
        }
    ASSERT_TRUE(waitUntil([&] { return find(bob, id, QStringLiteral("Personne ne répond")).has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("Personne ne répond"))->id > 0; }));
    // The retry reuses the failed message. Two entries here would mean that it had been added a
    // second time.
    EXPECT_EQ(alice.state->messages(id).size(), 1);
}

TEST_F(ChatScreenClients, AFailedSendsHelpButtonOpensTheArticleOnFailedSends) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ASSERT_NE(openChat(alice, id), nullptr);
    service.failNext("POST", QStringLiteral("/api/conversations/%1/messages").arg(id),
                     ServiceResponse::json(503, Json{{"error", "unavailable"}}), -1);
    typeAndSend(alice, QStringLiteral("Toujours rien"));
    ASSERT_TRUE(waitUntil([&] {
        const auto failed = find(alice, id, QStringLiteral("Toujours rien"));
        return failed && failed->sendState == SendState::failed;
    }));
    const qint64 localId = find(alice, id, QStringLiteral("Toujours rien"))->id;
    // Copied out of the row inside the wait, since the row itself lives no longer than one poll.
    std::optional<ChatRowItem> help;
    ASSERT_TRUE(waitUntil([&] {
        const auto row = shownRow(alice, localId);
        if (!row)
            return false;
        // The item is recognised by its action and not by its label, so that the label can be
        // checked separately below.
        for (const ChatRowItem &item : row->items)
            if (item.hit.action == QLatin1String("help"))
                help = item;
        return help.has_value();
    }));
    EXPECT_EQ(help->name, "Help");

    // The item carries its own rectangle, so one click at its centre is enough and no sweep is
    // needed.
    QTest::mouseClick(shownChat(alice)->messageList()->viewport(), Qt::LeftButton, {}, help->rect.center());
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("help-article-title")) != nullptr; }));
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("help-article-title"))->text(), "A message was not sent");
    // Asking for help must leave the message as it was, neither sent again nor discarded.
    EXPECT_EQ(find(alice, id, QStringLiteral("Toujours rien"))->sendState, SendState::failed);
}

TEST_F(ChatScreenClients, AJumpToAnOldMessageOpensItsWindow) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    // Enough messages to put number 5 well away from the end, where the list would otherwise open.
    for (int i = 1; i <= 40; ++i)
        runTask(bob.state->sendText(id, QStringLiteral("Message numéro %1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("Message numéro 40")).has_value(); }));
    const qint64 old = find(alice, id, QStringLiteral("Message numéro 5"))->id;

    // The jump is requested in the state before the screen exists, and the screen picks it up
    // while it is being opened.
    alice.state->openMessage(id, old);
    ChatView *view = openChat(alice, id, {420, 800});
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return shownRow(alice, old).has_value(); }));
    EXPECT_TRUE(view->messageList()->hasJumpWindow());
    EXPECT_EQ(view->messageList()->focusId(), old);
    // While the window is open the conversation is not marked read.
    EXPECT_LT(alice.state->conversations().at(id).member(alice.userId)->lastReadMessageId.value_or(0),
              find(alice, id, QStringLiteral("Message numéro 40"))->id);

    // The jump's scroll runs for 250 ms; the way back starts after it.
    QTest::qWait(400);
    view->toEnd();
    ASSERT_TRUE(waitUntil([&] { return showsText(alice, QStringLiteral("Message numéro 40")); }));
    // Going to the end closes the window around the old message, and then the read mark may move
    // up to the newest one.
    EXPECT_FALSE(view->messageList()->hasJumpWindow());
    ASSERT_TRUE(waitUntil([&] {
        return alice.state->conversations().at(id).member(alice.userId)->lastReadMessageId.value_or(0) ==
               find(alice, id, QStringLiteral("Message numéro 40"))->id;
    }));
}

TEST_F(ChatScreenClients, AFailedEditPutsTheTextAndTargetBack) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    typeAndSend(alice, QStringLiteral("Premier jet"));
    ASSERT_TRUE(waitUntil([&] {
        const auto sent = find(alice, id, QStringLiteral("Premier jet"));
        return sent && sent->id > 0;
    }));
    // The accepted copy supplies the id for both the faulty path and the later comparisons, which
    // is why the wait above asks for an id over zero.
    const Message sent = *find(alice, id, QStringLiteral("Premier jet"));

    // Without a count the fault hits one request: the first edit fails, and the second, sent
    // below, reaches the service.
    service.failNext("PATCH", QStringLiteral("/api/messages/%1").arg(sent.id),
                     ServiceResponse::json(500, Json{{"error", "internal"}}));
    view->composer()->startEdit(sent);
    auto *field = alice.find<ComposerField>(QStringLiteral("composer-field"));
    field->selectAll();
    typeInto(field, QStringLiteral("Second jet"));
    // Run as a task to its end instead of by a key press, so the failure has been dealt with when
    // the checks begin and they need no waiting.
    runTask(view->composer()->send());

    EXPECT_EQ(field->text(), "Second jet");
    // An assertion, because the next line reads through this value and must not do so when there
    // is no edit.
    ASSERT_TRUE(view->composer()->modes().editing());
    EXPECT_EQ(view->composer()->modes().editing()->id, sent.id);
    EXPECT_NE(alice.find(QStringLiteral("composer-banner")), nullptr);
    // The stored message still has its old text, so the failed edit has left no trace in the
    // conversation.
    EXPECT_EQ(find(alice, id, QStringLiteral("Premier jet"))->id, sent.id);

    // Sent again, the edit goes through.
    runTask(view->composer()->send());
    EXPECT_TRUE(field->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return find(bob, id, QStringLiteral("Second jet")).has_value(); }));
}

TEST_F(ChatScreenClients, SearchStepsThroughHitsFromTheBar) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    // Three of the four match "regate", whatever their capitals and accents; "rien" is there to be
    // left out.
    for (const QString &text : {QStringLiteral("la régate"), QStringLiteral("rien"), QStringLiteral("Régate demain"),
                               QStringLiteral("REGATE !")})
        runTask(bob.state->sendText(id, text));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("REGATE !")).has_value(); }));
    // Asked for before the screen is opened, so the chat comes up with the search already in place
    // of its header.
    alice.state->openChatSearch(id);
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-search-bar")) != nullptr; }));
    EXPECT_EQ(alice.find(QStringLiteral("chat-header")), nullptr);

    auto *field = alice.find<QLineEdit>(QStringLiteral("chat-search-field"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("regate"));
    auto *counter = alice.find<QLabel>(QStringLiteral("chat-search-counter"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->text(), "1/3");
    // The hits run from newest to oldest: "REGATE !" is 1, "Régate demain" is 2 and "la régate" is
    // 3.
    const QList<qint64> hits = view->search().hits();
    EXPECT_EQ(hits.first(), find(alice, id, QStringLiteral("REGATE !"))->id);
    EXPECT_EQ(view->messageList()->focusId(), hits.first());

    // Enter steps to the next older hit, and the list moves its focus along with the counter.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter->text(), "2/3");
    EXPECT_EQ(view->messageList()->focusId(), hits.at(1));
    EXPECT_EQ(hits.at(1), find(alice, id, QStringLiteral("Régate demain"))->id);
    QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("chat-search-older")), Qt::LeftButton);
    EXPECT_EQ(counter->text(), "3/3");
    // The steps do not wrap around: on the oldest hit the button towards older ones is disabled.
    EXPECT_FALSE(alice.find<QToolButton>(QStringLiteral("chat-search-older"))->isEnabled());
    QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("chat-search-newer")), Qt::LeftButton);
    EXPECT_EQ(counter->text(), "2/3");
    // The clicks on the step buttons have not taken the keyboard from the field, so the user can
    // go on typing.
    EXPECT_EQ(alice.window->focusWidget(), field);

    QTest::mouseClick(alice.find(QStringLiteral("chat-search-close")), Qt::LeftButton);
    EXPECT_NE(alice.find(QStringLiteral("chat-header")), nullptr);
    // Closing the bar also ends the search itself and does not merely hide it.
    EXPECT_FALSE(view->search().searching());
}

TEST_F(ChatScreenClients, TheBottomBarFollowsBlocksAndContacts) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    // Unlike directBetween(), whose chats open with a composer in the other tests, this leaves the
    // two without being contacts, the state the test has to start from.
    const qint64 id = conversation(QStringLiteral("direct"), {&alice, &bob});
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bottom(), "not-contact");
    EXPECT_EQ(alice.find(QStringLiteral("composer")), nullptr);

    QTest::mouseClick(alice.find(QStringLiteral("chat-add-contact")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-request-sent")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !bob.state->incoming().isEmpty(); }));
    // Bob's window is opened after his client has learnt of the request, and its bottom bar then
    // offers to accept it.
    openChat(bob, id);
    ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("chat-accept")) != nullptr; }));
    QTest::mouseClick(bob.find(QStringLiteral("chat-accept")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownChat(bob)->bottom() == QLatin1String("composer"); }));
    // Alice does nothing for this change: her open screen must follow Bob's acceptance by itself.
    ASSERT_TRUE(waitUntil([&] { return view->bottom() == QLatin1String("composer"); }));
    EXPECT_NE(alice.find(QStringLiteral("composer-field")), nullptr);

    runTask(bob.state->blockUser(alice.userId));
    runTask(alice.state->sync());
    ASSERT_TRUE(waitUntil([&] { return view->bottom() == QLatin1String("blocked-by-them"); }));
    // The unblock button belongs to the side that blocked; alice gets a bar without it.
    EXPECT_EQ(alice.find(QStringLiteral("chat-unblock")), nullptr);
    // When the wait fails, the bar, the shape of the screen and the block state are printed, which
    // tells a block that was not recorded from a screen that did not follow.
    ASSERT_TRUE(waitUntil([&] { return shownChat(bob)->bottom() == QLatin1String("blocked"); }))
        << shownChat(bob)->bottom().toStdString() << " " << shownChat(bob)->shape().toStdString() << " "
        << bob.state->isBlocked(alice.userId);
    EXPECT_NE(bob.find(QStringLiteral("chat-unblock")), nullptr);
}

TEST_F(ChatScreenClients, AConversationThatIsNotThereSaysSoByPlacement) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    // The window and the route are handled directly, because there is no conversation to open in
    // the usual way.
    alice.openWindow({420, 800});
    alice.root->router().go(QStringLiteral("/c/987654"));
    ASSERT_TRUE(waitUntil([&] { return shownChat(alice) != nullptr; }));
    EXPECT_EQ(shownChat(alice)->shape(), "unavailable");
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("chat-unavailable-text"))->text(), "Chat unavailable");
    EXPECT_NE(alice.find(QStringLiteral("chat-back")), nullptr);

    alice.resize({1200, 800});
    // The view is asked for again at each poll and tested for null, as the change of width may put
    // another one in its place.
    ASSERT_TRUE(waitUntil([&] { return shownChat(alice) && shownChat(alice)->shape() == "unavailable"; }));
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("chat-unavailable-text"))->text(), "Select a chat");
    // In the wide window the same missing conversation reads as an empty choice, with no way back
    // to offer.
    EXPECT_EQ(alice.find(QStringLiteral("chat-back")), nullptr);
}

TEST_F(ChatScreenClients, TheBackButtonReturnsToTheListTheConversationLivesIn) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    struct Case {
        bool archived;
        QString path;
    };
    // The two rows differ in the archived flag alone, so the path reached by the button must come
    // from it.
    for (const Case &c : {Case{false, QStringLiteral("/")}, Case{true, QStringLiteral("/archived")}}) {
        runTask(alice.state->setArchived(id, c.archived));
        ASSERT_NE(openChat(alice, id, {420, 800}), nullptr);
        QTest::mouseClick(alice.find(QStringLiteral("chat-back")), Qt::LeftButton);
        EXPECT_EQ(alice.root->router().currentPath(), c.path);
    }
}

TEST_F(ChatScreenClients, TheComposerFieldAppliesItsRulesAsTheUserTypes) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id, {420, 800});
    ASSERT_NE(view, nullptr);
    ComposerField *field = view->composer()->field();
    // Fetched once and kept: the label exists while it is hidden, so its state is read with
    // isHidden().
    auto *counter = alice.window->findChild<QLabel *>(QStringLiteral("composer-counter"));
    ASSERT_NE(counter, nullptr);

    // Only white space: nothing to send, Enter sends nothing.
    typeInto(field, QStringLiteral("   "));
    EXPECT_EQ(alice.find(QStringLiteral("composer-send")), nullptr);
    QTest::keyClick(field, Qt::Key_Return);
    // The spaces stay in the field: an Enter that sends nothing must not clear or trim what was
    // typed.
    EXPECT_EQ(field->text(), "   ");
    field->setProgramText(QString());

    // Shift+Enter breaks the line. (The spaces used up the capital of the first letter.)
    typeInto(field, QStringLiteral("ligne"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    typeInto(field, QStringLiteral("suite"));
    EXPECT_EQ(field->text(), "ligne\nsuite");
    EXPECT_NE(alice.find(QStringLiteral("composer-send")), nullptr);

    // A paste into a nearly full field keeps the first 10,000 code points, caret at the end.
    field->setProgramText(QStringLiteral("a").repeated(9990));
    EXPECT_FALSE(counter->isHidden());
    EXPECT_EQ(counter->text(), "9990 / 10000");
    EXPECT_TRUE(counter->property("warning").toBool());
    // 9990 + 50 would make 10040, so the first 10 of the pasted letters are kept and the other 40
    // dropped.
    field->insertPlainText(QStringLiteral("b").repeated(50));
    EXPECT_EQ(codePointCount(field->text()), 10000);
    // The caret counts UTF-16 units and the limit counts code points; the two agree here because
    // the letters take one unit each.
    EXPECT_EQ(field->textCursor().position(), 10000);
    EXPECT_EQ(counter->text(), "10000 / 10000");
    // At the limit a typed letter is refused; the text does not lose an earlier one to make room.
    typeInto(field, QStringLiteral("c"));
    EXPECT_EQ(codePointCount(field->text()), 10000);

    // One below the point where the counter appears: the next letter makes 1000 and shows it
    // without a warning, and Backspace returns to 999 and hides it.
    field->setProgramText(QStringLiteral("a").repeated(999));
    typeInto(field, QStringLiteral("a"));
    EXPECT_FALSE(counter->isHidden());
    EXPECT_FALSE(counter->property("warning").toBool());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(counter->isHidden());

    // With "enter_sends" off, Enter breaks the line and Ctrl+Enter sends.
    alice.state->device().setEnterSends(false);
    // The screen is built again under the new setting. The old view, field and counter go with the
    // window, so the view and the field are fetched anew before they are used.
    alice.window.reset();
    view = openChat(alice, id, {420, 800});
    field = view->composer()->field();
    typeInto(field, QStringLiteral("un"));
    QTest::keyClick(field, Qt::Key_Return);
    typeInto(field, QStringLiteral("deux"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    // The new field is empty, so its first letter gets a capital again, while the word after the
    // line break keeps its small one.
    ASSERT_TRUE(waitUntil([&] { return find(bob, id, QStringLiteral("Un\ndeux")).has_value(); }));
}
