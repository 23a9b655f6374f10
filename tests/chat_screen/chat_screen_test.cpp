#include "chat_screen_window.h"

#include "screens/chat/chat_search_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TEST_F(ChatScreenClients, TypedTextReachesThePeerWhoReadsIt) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bottom(), "composer");

    typeAndSend(alice, QStringLiteral("bonjour Bob"));
    // The first letter is capitalised and the field is emptied at once.
    EXPECT_TRUE(alice.find<ComposerField>(QStringLiteral("composer-field"))->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        const auto seen = find(bob, id, QStringLiteral("Bonjour Bob"));
        return seen && seen->e2eeState == E2EEState::open;
    }));
    const qint64 messageId = find(alice, id, QStringLiteral("Bonjour Bob"))->id;
    ASSERT_GT(messageId, 0);

    openChat(bob, id);
    ASSERT_TRUE(waitUntil([&] {
        const auto peer = alice.state->conversations().at(id).member(bob.userId);
        return peer && peer->lastReadMessageId.value_or(0) >= messageId;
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

    const Message question = *find(alice, id, QStringLiteral("On se voit demain ?"));
    view->composer()->startReply(question);
    auto *title = alice.find<QLabel>(QStringLiteral("composer-banner-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Replying to bob");
    typeAndSend(alice, QStringLiteral("oui, à 10 h"));
    EXPECT_EQ(alice.find(QStringLiteral("composer-banner")), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const auto answer = find(bob, id, QStringLiteral("Oui, à 10 h"));
        return answer && answer->replyToId == question.id;
    }));

    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("Oui, à 10 h"))->id > 0; }));
    view->composer()->startEdit(*find(alice, id, QStringLiteral("Oui, à 10 h")));
    auto *field = alice.find<ComposerField>(QStringLiteral("composer-field"));
    EXPECT_EQ(field->text(), "Oui, à 10 h");
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("composer-banner-title"))->text(), "Editing message");
    field->selectAll();
    typeInto(field, QStringLiteral("Oui, à 11 h"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto edited = find(bob, id, QStringLiteral("Oui, à 11 h"));
        return edited && edited->editedAt.has_value();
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
    const Message sent = *find(alice, id, QStringLiteral("Premier jet"));

    service.failNext("PATCH", QStringLiteral("/api/messages/%1").arg(sent.id),
                     ServiceResponse::json(500, Json{{"error", "internal"}}));
    view->composer()->startEdit(sent);
    auto *field = alice.find<ComposerField>(QStringLiteral("composer-field"));
    field->selectAll();
    typeInto(field, QStringLiteral("Second jet"));
    runTask(view->composer()->send());

    EXPECT_EQ(field->text(), "Second jet");
    ASSERT_TRUE(view->composer()->modes().editing());
    EXPECT_EQ(view->composer()->modes().editing()->id, sent.id);
    EXPECT_NE(alice.find(QStringLiteral("composer-banner")), nullptr);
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
    for (const QString text : {QStringLiteral("la régate"), QStringLiteral("rien"), QStringLiteral("Régate demain"),
                               QStringLiteral("REGATE !")})
        runTask(bob.state->sendText(id, text));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, QStringLiteral("REGATE !")).has_value(); }));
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
    const QList<qint64> hits = view->search().hits();
    EXPECT_EQ(hits.first(), find(alice, id, QStringLiteral("REGATE !"))->id);

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter->text(), "2/3");
    QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("chat-search-older")), Qt::LeftButton);
    EXPECT_EQ(counter->text(), "3/3");
    EXPECT_FALSE(alice.find<QToolButton>(QStringLiteral("chat-search-older"))->isEnabled());
    QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("chat-search-newer")), Qt::LeftButton);
    EXPECT_EQ(counter->text(), "2/3");
    EXPECT_EQ(alice.window->focusWidget(), field);

    QTest::mouseClick(alice.find<QToolButton>(QStringLiteral("chat-search-close")), Qt::LeftButton);
    EXPECT_NE(alice.find(QStringLiteral("chat-header")), nullptr);
    EXPECT_FALSE(view->search().searching());
}

TEST_F(ChatScreenClients, TheBottomBarFollowsBlocksAndContacts) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("direct"), {&alice, &bob});
    ChatView *view = openChat(alice, id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->bottom(), "not-contact");
    EXPECT_EQ(alice.find(QStringLiteral("composer")), nullptr);

    QTest::mouseClick(alice.find(QStringLiteral("chat-add-contact")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-request-sent")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !bob.state->incoming().isEmpty(); }));
    openChat(bob, id);
    ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("chat-accept")) != nullptr; }));
    QTest::mouseClick(bob.find(QStringLiteral("chat-accept")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownChat(bob)->bottom() == QLatin1String("composer"); }));
    ASSERT_TRUE(waitUntil([&] { return view->bottom() == QLatin1String("composer"); }));
    EXPECT_NE(alice.find(QStringLiteral("composer-field")), nullptr);

    runTask(bob.state->blockUser(alice.userId));
    runTask(alice.state->sync());
    ASSERT_TRUE(waitUntil([&] { return view->bottom() == QLatin1String("blocked-by-them"); }));
    EXPECT_EQ(alice.find(QStringLiteral("chat-unblock")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return shownChat(bob)->bottom() == QLatin1String("blocked"); }));
    EXPECT_NE(bob.find(QStringLiteral("chat-unblock")), nullptr);
}

TEST_F(ChatScreenClients, AConversationThatIsNotThereSaysSoByPlacement) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    alice.openWindow({420, 800});
    alice.root->router().go(QStringLiteral("/c/987654"));
    ASSERT_TRUE(waitUntil([&] { return shownChat(alice) != nullptr; }));
    EXPECT_EQ(shownChat(alice)->shape(), "unavailable");
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("chat-unavailable-text"))->text(), "Chat unavailable");
    EXPECT_NE(alice.find(QStringLiteral("chat-back")), nullptr);

    alice.resize({1200, 800});
    ASSERT_TRUE(waitUntil([&] { return shownChat(alice) && shownChat(alice)->shape() == "unavailable"; }));
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("chat-unavailable-text"))->text(), "Select a chat");
    EXPECT_EQ(alice.find(QStringLiteral("chat-back")), nullptr);
}
