/*
 * Tests what can be done with a message: deleting, forwarding, starring, reading its receipts and
 * swiping it. Permission rules and sheet rows are checked as tables over hand-built messages,
 * without a window. The other tests sign in real clients against the fixture's service, send
 * messages, wait until each side has them, then click through the sheet and check both the acting
 * client and its peers. Those waits come before the clicks because a message reaches the other
 * clients asynchronously. Where timing matters, the fixture's clock is advanced by hand.
 */
#include "message_clients.h"

#include "screens/chat/message_sheet.h"
#include "screens/messages/message_actions.h"
#include "screens/messages/message_info_page.h"
#include "screens/messages/starred_page.h"

#include <QLabel>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Keeps the plan's order, so comparing the result with an expected list checks the order of the
// rows as well as their presence.
QStringList keysOf(const MessageSheetPlan &plan) {
    QStringList keys;
    for (const MessageSheetRow &row : plan.rows)
        keys.append(row.key);
    return keys;
}

}  // namespace

TEST_F(MessageClients, WhoMayDeleteForEveryone) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    const qint64 bob = service.createUser(QStringLiteral("bob"));
    service.people().connect(alice.userId, bob);
    const qint64 direct = service.conversations().create(QStringLiteral("direct"), {alice.userId, bob});
    // Alice owns the first group, runs the second, and only belongs to the third.
    const qint64 owned = service.conversations().create(QStringLiteral("group"), {alice.userId, bob}, QStringLiteral("A"));
    // Bob leads the member list in the next two groups, so Alice owns neither. They differ only in
    // the role she is given below.
    const qint64 run = service.conversations().create(QStringLiteral("group"), {bob, alice.userId}, QStringLiteral("B"));
    const qint64 joined = service.conversations().create(QStringLiteral("group"), {bob, alice.userId}, QStringLiteral("C"));
    // The role is set on the service before the sync, so Alice's state learns it together with the
    // conversations.
    service.conversations().at(run).member(alice.userId)->role = QStringLiteral("admin");
    runTask(alice.state->sync());

    // The two answers are kept apart: permission depends on who sent the message and on the role,
    // while the offer also needs a message that is stored, sent, not yet deleted and not a system
    // one. No row offers what it does not permit.
    struct Case {
        qint64 conversation;
        qint64 sender;
        qint64 id;
        SendState state;
        QString kind;
        bool deleted;
        bool may;      // canDeleteMessage
        bool offered;  // the dialog offers it
        const char *why;
    };
    const QString text = QStringLiteral("text");
    const QString system = QStringLiteral("system");
    // Most rows change one thing from the first. The failed message, for example, differs only in
    // its send state, so permission stays true and just the offer turns false.
    const Case cases[] = {
        {direct, alice.userId, 10, SendState::sent, text, false, true, true, "my own message"},
        {direct, bob, 10, SendState::sent, text, false, false, false, "the peer's, in a direct chat"},
        {owned, bob, 10, SendState::sent, text, false, true, true, "another member's, as owner"},
        {run, bob, 10, SendState::sent, text, false, true, true, "another member's, as admin"},
        {joined, bob, 10, SendState::sent, text, false, false, false, "another member's, as plain member"},
        {direct, alice.userId, -3, SendState::pending, text, false, true, false, "not stored yet"},
        {direct, alice.userId, 10, SendState::failed, text, false, true, false, "failed"},
        {direct, alice.userId, 10, SendState::sent, text, true, true, false, "already deleted"},
        {owned, bob, 10, SendState::sent, system, false, true, false, "a system message, whatever the role"},
        {999, alice.userId, 10, SendState::sent, text, false, false, false, "a conversation the state does not know"},
    };
    // The messages exist only here and are never sent. Both functions must decide from the
    // message's fields and from what Alice's state knows of the conversation.
    for (const Case &c : cases) {
        Message message;
        message.conversationId = c.conversation;
        message.senderId = c.sender;
        message.id = c.id;
        message.sendState = c.state;
        message.kind = c.kind;
        if (c.deleted)
            message.setDeletedAt(clock.now());
        EXPECT_EQ(canDeleteMessage(*alice.state, message), c.may) << c.why;
        EXPECT_EQ(offersDeleteForEveryone(*alice.state, message), c.offered) << c.why;
    }
}

TEST_F(MessageClients, TheSheetOffersWhatTheMessageAllows) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    const qint64 bob = service.createUser(QStringLiteral("bob"));
    service.people().connect(alice.userId, bob);
    const qint64 id = service.conversations().create(QStringLiteral("direct"), {alice.userId, bob});
    runTask(alice.state->sync());
    const QLocale en(QStringLiteral("en_GB"));

    // The base message is the most capable one: stored, a text, and with an end-to-end payload
    // that has been opened. Each variant below takes something away from it, so a missing row can
    // be traced to that change.
    const auto message = [&](qint64 sender) {
        Message m;
        m.id = 40;
        m.conversationId = id;
        m.senderId = sender;
        m.kind = QStringLiteral("text");
        m.text = QStringLiteral("Hello");
        m.e2ee = E2EEPayload{};
        m.e2eeState = E2EEState::open;
        return m;
    };
    Message mine = message(alice.userId);
    Message theirs = message(bob);
    Message pending = mine;
    // A negative id together with the pending state stands for a message that the service has not
    // stored yet.
    pending.id = -2;
    pending.sendState = SendState::pending;
    Message plain = mine;
    // Payload and state are changed together, so that the message does not claim an opened payload
    // it no longer has.
    plain.e2ee.reset();
    plain.e2eeState = E2EEState::none;
    Message voice = mine;
    // The payload stays, so the missing edit row comes from the message being a voice message and
    // not from a lack of encryption. The empty text leaves nothing to copy.
    voice.kind = QStringLiteral("voice");
    voice.text.clear();
    Message sealed = theirs;
    // The payload is present but not opened, hence the empty text. Reply, star, information,
    // report and delete remain, as they do not need the content.
    sealed.e2eeState = E2EEState::pending;
    sealed.text.clear();
    Message files = theirs;
    // The ids become part of the row keys, so 7, 8 and 9 must appear as "dl:7", "dl:8" and "dl:9"
    // in this order.
    for (const qint64 attachment : {7, 8, 9}) {
        AttachmentRef ref;
        ref.id = attachment;
        ref.name = QStringLiteral("file%1.pdf").arg(attachment);
        files.attachments.append(ref);
    }
    Message deleted = theirs;
    deleted.setDeletedAt(clock.now());

    // Messages are held by pointer, so the locals above must outlive the table. The flag tells
    // whether the sheet also shows the reactions, which only the pending message lacks.
    struct Case {
        const Message *message;
        QStringList keys;
        bool reactions;
        const char *why;
    };
    // Short names keep each expected list on one line, where the order of its rows can be read at
    // a glance.
    const QString r = QStringLiteral("reply"), c = QStringLiteral("copy"), e = QStringLiteral("edit"),
                  f = QStringLiteral("forward"), s = QStringLiteral("star"), i = QStringLiteral("info"),
                  p = QStringLiteral("report"), d = QStringLiteral("delete");
    const Case cases[] = {
        {&mine, {r, c, e, f, s, i, d}, true, "my sealed text: everything"},
        {&theirs, {r, c, f, s, i, p, d}, true, "another's: no edit; report; delete for me"},
        {&pending, {c}, false, "on its way: only copy"},
        {&plain, {r, c, f, s, i, d}, true, "no end-to-end payload: no edit"},
        {&voice, {r, f, s, i, d}, true, "a voice message: no edit, nothing to copy"},
        {&sealed, {r, s, i, p, d}, true, "content that could not be opened is neither forwarded nor copied"},
        {&files, {r, c, f, s, i, QStringLiteral("dl:7"), QStringLiteral("dl:8"), QStringLiteral("dl:9"), p, d}, true,
         "a download row per file, in order"},
        {&deleted, {r, c, f, d}, true, "deleted: no star, information or report"},
    };
    for (const Case &test : cases) {
        const MessageSheetPlan plan = MessageSheetPlan::of(*alice.state, *test.message, en);
        EXPECT_EQ(keysOf(plan), test.keys) << test.why;
        EXPECT_EQ(plan.reactions, test.reactions) << test.why;
    }
    const MessageSheetPlan withFiles = MessageSheetPlan::of(*alice.state, files, en);
    // Counting from zero, reply, copy, forward, star and information take 0 to 4 and the first
    // file takes 5, so row 6 is the second file, the one with id 8.
    EXPECT_EQ(withFiles.rows[6].label, "Download — file8.pdf");
    EXPECT_TRUE(withFiles.rows.last().danger);
    EXPECT_EQ(withFiles.rows[3].label, "Star");

    Message reacted = theirs;
    // Both users chose the first emoji but only Bob the second, so the set of Alice's own emojis
    // holds the first alone.
    reacted.reactions = {Reaction{QStringLiteral("👍"), {bob, alice.userId}}, Reaction{QStringLiteral("🎉"), {bob}}};
    EXPECT_EQ(MessageSheetPlan::of(*alice.state, reacted, en).myEmojis, QSet<QString>{QStringLiteral("👍")});
}

TEST_F(MessageClients, DeletingForEveryoneAndForMeThroughTheSheet) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Message mine = said(alice, id, QStringLiteral("Wrong chat, sorry"));
    const Message theirs = said(bob, id, QStringLiteral("Keep this one"));
    // Each side must hold the other's message before the chats open, or there would be no row to
    // act on.
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, theirs.text).has_value() && find(bob, id, mine.text).has_value(); }));
    ASSERT_NE(openChat(bob, id), nullptr);
    ASSERT_NE(openChat(alice, id), nullptr);

    // Escape leaves the dialog without deleting anything.
    ASSERT_TRUE(openActions(alice, mine.id));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-delete")));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("delete-message-dialog")) != nullptr; }));
    // The key goes to the dialog itself. Waiting until no overlay is open also makes sure that the
    // sheet can be opened again below.
    QTest::keyClick(alice.find(QStringLiteral("delete-message-dialog")), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(alice); }));
    EXPECT_TRUE(showsText(alice, mine.text));

    // My own message: for everyone (in the error colour) and for me.
    ASSERT_TRUE(openActions(alice, mine.id));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-delete")));
    // This button is the one that depends on permission, so it is awaited first; the button for
    // deleting on this side only must then stand beside it.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("delete-everyone")) != nullptr; }));
    EXPECT_NE(alice.find(QStringLiteral("delete-me")), nullptr);
    ASSERT_TRUE(clickOn(alice, QStringLiteral("delete-everyone")));
    // Bob's window is checked before Alice's, because his view proves that the deletion went
    // through the service and did not just change her screen.
    ASSERT_TRUE(waitUntil([&] { return !showsText(bob, mine.text); })) << "Bob sees it go at once";
    EXPECT_TRUE(waitUntil([&] { return !showsText(alice, mine.text); }));

    // Bob's message in a direct chat: for me only.
    ASSERT_TRUE(openActions(alice, theirs.id));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-delete")));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("delete-me")) != nullptr; }));
    // The other button is already there, so the dialog is built and this one's absence means it
    // was not offered, not that it is still to come.
    EXPECT_EQ(alice.find(QStringLiteral("delete-everyone")), nullptr);
    ASSERT_TRUE(clickOn(alice, QStringLiteral("delete-me")));
    // Deleting for oneself removes the message from Alice's state, not just from the view.
    ASSERT_TRUE(waitUntil([&] { return !find(alice, id, theirs.text).has_value(); }));
    // A deletion sent to Bob by mistake would need a moment to arrive. Without this pause the next
    // check could pass too early.
    QTest::qWait(100);
    EXPECT_TRUE(showsText(bob, theirs.text)) << "hidden for Alice alone";
}

TEST_F(MessageClients, ForwardingToOneOpensItAndToSeveralTellsTheCount) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 withBob = directBetween(alice, bob);
    const qint64 withCarol = directBetween(alice, carol);
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob, &carol}, QStringLiteral("Crew"));
    // Dave is a contact with whom Alice has no chat yet.
    ChatClient &daveClient = signIn(QStringLiteral("dave"));
    const qint64 dave = daveClient.userId;
    // The connection is made on the service behind the clients' backs, so Alice needs the sync to
    // learn of Dave. No chat is created with him.
    service.people().connect(alice.userId, dave);
    runTask(alice.state->sync());
    // The chats that were written in are the recent ones.
    said(carol, withCarol, QStringLiteral("Ahoy"));
    said(carol, group, QStringLiteral("Ready"));
    const Message tip = said(bob, withBob, QStringLiteral("Low tide at 6:40"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->contacts().count(dave) > 0; }));
    // All three chats must hold their message on Alice's side before the picker opens, since it is
    // her state that decides which chats are recent.
    ASSERT_TRUE(waitUntil([&] {
        return find(alice, withBob, tip.text) && find(alice, withCarol, QStringLiteral("Ahoy")) &&
               find(alice, group, QStringLiteral("Ready"));
    }));
    ASSERT_NE(openChat(alice, withBob), nullptr);

    // The strip's close button forwards nothing.
    ASSERT_TRUE(openActions(alice, tip.id));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-forward")));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("forward-screen")) != nullptr; }));
    EXPECT_EQ(alice.find<QWidget>(QStringLiteral("forward-preview"))->accessibleName(), tip.text);
    EXPECT_EQ(alice.find(QStringLiteral("forward-thumbnail")), nullptr) << "a text has no picture";
    // Dave has no chat with Alice, so he is listed as a user. Carol has one, and listing her as a
    // user too would offer the same target twice.
    EXPECT_NE(alice.find(QStringLiteral("pick-user-%1").arg(dave)), nullptr);
    EXPECT_EQ(alice.find(QStringLiteral("pick-user-%1").arg(carol.userId)), nullptr) << "offered through her chat only";
    ASSERT_TRUE(clickOn(alice, QStringLiteral("forward-cancel")));
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(alice); }));

    // One target: it opens.
    ASSERT_TRUE(openActions(alice, tip.id));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-forward")));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("pick-chat-%1").arg(withCarol)));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("picker-confirm")));
    // The chat may be missing for a moment while the screens change, so it is tested before its id
    // is read.
    ASSERT_TRUE(waitUntil([&] { return shownChat(alice) && shownChat(alice)->conversationId() == withCarol; }));
    ASSERT_TRUE(waitUntil([&] {
        // The copy is looked up on Carol's side, which shows that the forwarded mark travels with
        // the message and is not just kept by the sender.
        const auto copy = find(carol, withCarol, tip.text);
        return copy && copy->forwarded;
    }));

    // Several, among them a contact without a chat: the count shows and Alice stays.
    ASSERT_NE(openChat(alice, withBob), nullptr);
    ASSERT_TRUE(openActions(alice, tip.id));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-forward")));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("pick-chat-%1").arg(group)));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("pick-user-%1").arg(dave)));
    // The count appears once targets are picked, so waiting for it makes sure that the selection
    // has registered before it is confirmed.
    ASSERT_TRUE(waitUntil([&] { return alice.find<QWidget>(QStringLiteral("picker-count")) != nullptr; }));
    QStringList told;
    // The listener is connected before the click, so a message that comes and goes quickly is
    // still caught. Collecting every text also lets the failure output show what was said instead.
    QObject::connect(alice.window->findChild<toolkit::SnackBarHost *>(), &toolkit::SnackBarHost::shown,
                     [&told](const QString &text) { told.append(text); });
    ASSERT_TRUE(clickOn(alice, QStringLiteral("picker-confirm")));
    // The count is 2: the group, and the chat with Dave that has to be created for this.
    ASSERT_TRUE(waitUntil([&] { return told.contains(QStringLiteral("Forwarded to 2 chats")); }))
        << told.join(QStringLiteral(" | ")).toStdString();
    // With several targets there is no single chat to open, so the one Alice forwarded from must
    // still be showing.
    EXPECT_EQ(shownChat(alice)->conversationId(), withBob);
    ASSERT_TRUE(waitUntil([&] { return find(carol, group, tip.text).has_value(); }));
    // The new chat's id is not known beforehand, so it is found as the conversation that is not a
    // group and has Dave as a member. None existed earlier, so a hit must come from the
    // forwarding.
    const std::optional<qint64> withDave = [&]() -> std::optional<qint64> {
        for (const auto &[cid, c] : alice.state->conversations())
            if (!c.isGroup() && c.member(dave))
                return cid;
        return std::nullopt;
    }();
    ASSERT_TRUE(withDave) << "the direct chat was opened first";
    EXPECT_TRUE(waitUntil([&] { return find(alice, *withDave, tip.text).has_value(); }));
}

TEST_F(MessageClients, StarringFromTheSheetAndTheStarredPage) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Message address = said(bob, id, QStringLiteral("Pier 4, berth 12"));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, address.text).has_value(); }));
    ASSERT_NE(openChat(alice, id), nullptr);

    ASSERT_TRUE(openActions(alice, address.id));
    EXPECT_EQ(labelOf(alice, QStringLiteral("msg-star")), "Star");
    ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-star")));
    // The notice marks the end of the request, so the state is read only after it.
    ASSERT_TRUE(waitUntil([&] { return snack(alice) == "Starred"; }));
    EXPECT_TRUE(alice.state->isStarred(address.id));
    ASSERT_TRUE(openActions(alice, address.id));
    EXPECT_EQ(labelOf(alice, QStringLiteral("msg-star")), "Unstar");
    // Escape closes the sheet without choosing the row, so the message is still starred when the
    // page opens.
    QTest::keyClick(alice.find(QStringLiteral("msg-star")), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(alice); }));

    // The page of all conversations lists it; a tap opens the conversation at it.
    alice.state->detach(openStarred(shownChat(alice), *alice.state, &alice.root->router()), "test: ");
    // The row's key is built from the message id, so the same name finds it on both visits to the
    // page.
    const QString row = QStringLiteral("starred-%1").arg(address.id);
    ASSERT_TRUE(waitUntil([&] { return alice.find(row) != nullptr; }));
    // The accessible name joins the place and the text. For another's message in a direct chat the
    // place is just that person's name.
    EXPECT_EQ(alice.find(row)->accessibleName(), "bob, Pier 4, berth 12");
    ASSERT_TRUE(clickOn(alice, row));
    // The page has to close itself on the tap; only then is the chat below it the one on show.
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(alice); }));
    EXPECT_EQ(shownChat(alice)->conversationId(), id);

    // A long press unstars it; the empty page shows.
    alice.state->detach(openStarred(shownChat(alice), *alice.state, &alice.root->router()), "test: ");
    ASSERT_TRUE(waitUntil([&] { return alice.find(row) != nullptr; }));
    QWidget *pressed = alice.find(row);
    // The button goes down and is not released. The hold is completed by moving the test clock 600
    // ms, so the test does not wait in real time.
    QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->rect().center());
    clock.advance(600ms);
    ASSERT_TRUE(waitUntil([&] { return snack(alice) == "Unstarred"; }));
    // It was the only starred message, so the list must turn into its empty form while the page
    // stays open.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("starred-empty")) != nullptr; }));
    EXPECT_FALSE(alice.state->isStarred(address.id));
}

TEST_F(MessageClients, StarredRowsNameTheirPlaceAndALockedChatStaysLocked) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 direct = directBetween(alice, bob);
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Crew"));
    const Message mineDirect = said(alice, direct, QStringLiteral("mine, direct"));
    const Message theirsDirect = said(bob, direct, QStringLiteral("theirs, direct"));
    const Message mineGroup = said(alice, group, QStringLiteral("mine, group"));
    const Message theirsGroup = said(bob, group, QStringLiteral("theirs, group"));
    // Alice wrote two of the four messages herself, so only Bob's two have to be awaited before
    // her state is searched for all of them.
    ASSERT_TRUE(waitUntil([&] { return find(alice, group, theirsGroup.text) && find(alice, direct, theirsDirect.text); }));
    const QLocale en(QStringLiteral("en_GB"));
    // The flag stands for the page of all conversations, where a row must also tell its place. On
    // the page of a single conversation the sender is enough.
    struct Case {
        const Message *message;
        bool all;
        const char *who;
    };
    // Alice's own message in the direct chat reads "You" on that chat's page but "You › bob" on
    // the page of all, since "You" alone would not tell whom she wrote to. In a group the title
    // comes first, as in "Crew · bob".
    const Case cases[] = {
        {&mineDirect, false, "You"},         {&theirsDirect, false, "bob"},
        {&mineDirect, true, "You › bob"},    {&theirsDirect, true, "bob"},
        {&mineGroup, true, "Crew · You"},    {&theirsGroup, true, "Crew · bob"},
        {&theirsGroup, false, "bob"},
    };
    // The lookup result is used without a check, which holds because Alice's state has all four
    // messages by now.
    for (const Case &c : cases)
        EXPECT_EQ(starredWho(*alice.state, *find(alice, c.message->conversationId, c.message->text), c.all, en), c.who)
            << c.message->text.toStdString() << (c.all ? " (all)" : "");

    // The page of a locked conversation stays behind the lock while locked chats are closed.
    runTask(alice.state->setStarred(find(alice, group, mineGroup.text)->id, true));
    // The code is set before the chat is locked, and the locks are closed last. Up to that point
    // the group is still open to Alice, who has just unlocked nothing herself.
    runTask(alice.state->setLockCode(QStringLiteral("7391")));
    runTask(alice.state->setLocked(group, true));
    alice.state->closeLocks();
    // No chat was opened in this test, so the window is made here to give the page a root and a
    // router.
    alice.openWindow({420, 800});
    alice.state->detach(openStarred(alice.root, *alice.state, &alice.root->router(), group), "test: ");
    // The page does open, but with the notice in place of its rows. Seeing the notice first makes
    // the missing row below meaningful.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("starred-locked")) != nullptr; }));
    EXPECT_EQ(alice.find(QStringLiteral("starred-%1").arg(mineGroup.id)), nullptr);
    alice.state->openLocks();
    // The page is not opened a second time: the one already showing must notice that the locks
    // have opened and fill itself.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("starred-%1").arg(mineGroup.id)) != nullptr; }));
}

TEST_F(MessageClients, InfoShowsReceiptsAsTheyChange) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob, &carol}, QStringLiteral("Crew"));
    const Message question = said(alice, group, QStringLiteral("Who brings the chart?"));
    // Bob's and Carol's devices have it: delivered, not read.
    ASSERT_TRUE(waitUntil([&] { return find(bob, group, question.text) && find(carol, group, question.text); }));
    // Receipts can depend on the test clock, which stands still unless moved, so it is advanced
    // before the delivered ids are awaited.
    clock.advance(1500ms);
    ASSERT_TRUE(waitUntil([&] {
        const Conversation &crew = alice.state->conversations().at(group);
        // The marker names the latest message delivered, so a higher id covers this one too. A
        // member with no marker counts as 0, which is below the id of any stored message.
        return crew.member(bob.userId)->lastDeliveredMessageId.value_or(0) >= question.id &&
               crew.member(carol.userId)->lastDeliveredMessageId.value_or(0) >= question.id;
    }));
    ASSERT_NE(openChat(alice, group), nullptr);
    ASSERT_TRUE(openActions(alice, question.id));
    ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-info")));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("message-info")) != nullptr; }));
    auto *page = alice.find<MessageInfoPage>(QStringLiteral("message-info"));
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    // This first fetch is the baseline for the check below, where a change of receipts must add
    // exactly one more.
    EXPECT_EQ(page->fetches(), 1);
    // The rows made anew show on the next turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("info-receipts_delivered")) != nullptr; }));
    // Both members have the message and neither has read it, so the delivered section stands
    // alone; sections without members are left out.
    EXPECT_EQ(alice.find(QStringLiteral("info-receipts_pending")), nullptr);
    EXPECT_EQ(alice.find(QStringLiteral("info-receipts_read")), nullptr);
    EXPECT_NE(alice.find(QStringLiteral("info-group-hint")), nullptr);
    EXPECT_NE(alice.find(QStringLiteral("info-protection")), nullptr);

    // Bob reads it: he moves to the read section and the receipts are fetched again.
    ASSERT_NE(openChat(bob, group), nullptr);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("info-receipts_read")) != nullptr; }));
    // Carol keeps the delivered section alive while Bob moves, so one change must leave both
    // sections on the page.
    EXPECT_NE(alice.find(QStringLiteral("info-member-%1").arg(bob.userId)), nullptr);
    EXPECT_NE(alice.find(QStringLiteral("info-receipts_delivered")), nullptr) << "Carol has not read it";
    // The section can change before the new fetch is done, so the count and the end of loading are
    // awaited together.
    EXPECT_TRUE(waitUntil([&] { return page->fetches() == 2 && !page->loading(); }));

    // Bob's message: no sections, and nothing asked of the service.
    const Message answer = said(bob, group, QStringLiteral("I do"));
    ASSERT_TRUE(waitUntil([&] { return find(alice, group, answer.text).has_value(); }));
    // The page is built directly, outside any window. Its state can then be checked straight after
    // construction, with no turn of the event loop in which a fetch could have come and gone.
    MessageInfoPage other(*alice.state, group, answer.id);
    EXPECT_FALSE(other.loading());
    EXPECT_EQ(other.fetches(), 0);
    EXPECT_EQ(other.findChild<QWidget *>(QStringLiteral("info-receipts_pending")), nullptr);
    EXPECT_EQ(other.findChild<QWidget *>(QStringLiteral("info-group-hint")), nullptr);
}

TEST_F(MessageClients, AMouseDragNeverSwipesABubble) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Message theirs = said(bob, id, QStringLiteral("Swipe me"));
    ASSERT_TRUE(waitUntil([&] { return find(alice, id, theirs.text).has_value(); }));
    ASSERT_NE(openChat(alice, id), nullptr);
    // The row gives the bubble's place as it is laid out now, so it is read after the chat has
    // opened and just before the drag.
    const std::optional<MessageListView::ShownRow> row = shownRow(alice, theirs.id);
    // An empty rectangle would put the press beside the bubble, and the test would then pass
    // without having touched it.
    ASSERT_TRUE(row && !row->bubble.isEmpty());
    // The events go to the viewport, which receives the list's mouse input and in whose
    // coordinates the bubble's centre is used.
    QWidget *viewport = shownChat(alice)->messageList()->viewport();
    const QPoint from = row->bubble.center();

    // Far past the threshold to the right, where a finger would start a reply.
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // Twelve moves of 10 pixels imitate a real drag. A single jump to 120 might not pass through
    // the steps by which a gesture is recognised.
    for (int dx = 10; dx <= 120; dx += 10)
        QTest::mouseMove(viewport, from + QPoint(dx, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(120, 0));
    // A reply would show its banner only after a moment, so the check for its absence waits first.
    QTest::qWait(300);
    EXPECT_EQ(alice.find(QStringLiteral("composer-banner-title")), nullptr) << "no reply started";
}
