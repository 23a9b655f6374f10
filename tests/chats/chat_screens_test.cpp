/*
 * Drives the home area of the chat client through real windows: signed-in clients, each with its
 * own state, share one test service, and the tests click, type, change routes and resize.
 * Messages, locks and archiving pass through the state before the widgets show them, so most
 * results are awaited with waitUntil instead of being read at once. The clock is fake and moves
 * when a test advances it, while long presses and loading pictures need real waiting. Panes and
 * rows are looked up again when needed, since routes, widths and new messages can change them.
 */
#include "chat_window.h"
#include "people_store.h"

#include "screens/chat/composer.h"
#include "screens/chat/composer_field.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_sheet.h"
#include "screens/home/conversation_list_pane.h"
#include "screens/home/home_screen.h"
#include "screens/home/locked_chats_screen.h"
#include "screens/home/locked_gate.h"
#include "widgets/app_shell.h"
#include "widgets/chat_list_parts.h"
#include "widgets/formatters.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>

namespace {

// A window size with the layout expected for it. Among these cases a split comes with a rail, but
// not the reverse: 839x800 has the rail alone.
struct Layout {
    QSize size;
    bool rail;
    bool split;
};

// The home screen on show in the window, if any.
HomeScreen *shownHome(const ChatClient &client) {
    // Home screens that are hidden can be among the window's children, so the visible one is
    // picked and not simply the first.
    for (HomeScreen *home : client.window->findChildren<HomeScreen *>())
        if (home->isVisible())
            return home;
    return nullptr;
}

// Gives null when no list pane is visible. Of the helpers below, rowOf turns that into -2 and
// chooseFromSheet reports it as a failure.
ConversationListPane *shownPane(const ChatClient &client) {
    for (auto *pane : client.window->findChildren<ConversationListPane *>())
        if (pane->isVisible())
            return pane;
    return nullptr;
}

// Opens the context sheet of a tile of the list with a secondary click, then
// chooses the entry with the key.
void chooseFromSheet(ChatClient &client, QListView *list, qint64 conversationId, const QString &entry) {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on
    // and its own next wait fails as well. The first failure in the output is the one to read.
    ASSERT_NE(list, nullptr);
    auto *model = qobject_cast<ChatItemModel *>(list->model());
    ASSERT_NE(model, nullptr);
    const int row = model->rowOf(QStringLiteral("chat-%1").arg(conversationId));
    ASSERT_GE(row, 0);
    // visualRect is in viewport coordinates, and the event goes to the viewport, so the centre can
    // be used as it is. Only the global position needs mapping.
    const QRect box = list->visualRect(model->index(row));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, box.center(), list->viewport()->mapToGlobal(box.center()));
    QCoreApplication::sendEvent(list->viewport(), &menu);
    // The sheet opens some turns after the event. Waiting for the wanted entry itself also covers
    // a sheet that opens without it: the wait then fails here instead of clicking on null.
    ASSERT_TRUE(waitUntil([&] { return client.find(QStringLiteral("context-") + entry) != nullptr; }));
    QTest::mouseClick(client.find(QStringLiteral("context-") + entry), Qt::LeftButton);
}

// Works on the home list that is on show. For the locked chats, use the overload above and pass
// their list.
void chooseFromSheet(ChatClient &client, qint64 conversationId, const QString &entry) {
    ConversationListPane *pane = shownPane(client);
    ASSERT_NE(pane, nullptr);
    chooseFromSheet(client, pane->list(), conversationId, entry);
}

// Types into the field of the dialog that opens and presses its button.
void answerDialog(ChatClient &client, const QList<std::pair<QString, QString>> &fields, const QString &button) {
    // The button is awaited first and the fields are looked up after it, so the dialog is there by
    // the time they are filled. A dialog with buttons alone is answered with an empty list of
    // fields.
    ASSERT_TRUE(waitUntil([&] { return client.find(button) != nullptr; }));
    for (const auto &[key, text] : fields) {
        auto *field = client.find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        // setText replaces the whole content and emits textChanged but not textEdited, so a dialog
        // that listened to textEdited alone would not notice this input.
        field->setText(text);
    }
    QTest::mouseClick(client.find(button), Qt::LeftButton);
}

// Asks for the entries straight from the state without opening a sheet, so a test can check their
// order, or that one is absent, with nothing to wait for.
QStringList sheetKeys(const AppState &state, qint64 conversationId) {
    QStringList keys;
    for (const ChatSheetEntry &entry : chatSheetEntries(state, conversationId, false))
        keys.append(entry.key);
    return keys;
}

// Tells two absences apart: -1 comes from the model when the list is on show without this chat, -2
// means that no list is on show. A test that expects -1 thus cannot pass merely because the pane
// has gone.
int rowOf(const ChatClient &client, qint64 conversationId) {
    ConversationListPane *pane = shownPane(client);
    return pane ? pane->model()->rowOf(QStringLiteral("chat-%1").arg(conversationId)) : -2;
}

}  // namespace

TEST(ShellLayout, RailFromSevenHundredByFiveHundredSplitFromEightHundredForty) {
    // The sizes sit on both sides of each limit: 699 and 700 wide, 499 and 500 high, 839 and 840
    // wide. Height counts as much as width, so 1000x499 and 900x499 get neither rail nor split.
    const QList<Layout> cases{
        {{699, 800}, false, false}, {{1000, 499}, false, false}, {{700, 500}, true, false},
        {{839, 800}, true, false},  {{840, 500}, true, true},    {{900, 499}, false, false},
    };
    for (const Layout &c : cases) {
        EXPECT_EQ(railLayout(c.size), c.rail) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(splitLayout(c.size), c.split) << c.size.width() << "x" << c.size.height();
    }
}

TEST(ShellLayout, StorageBannerFromNinetyFivePercent) {
    // A fixed locale keeps the compared texts independent of the computer's language.
    const QLocale english(QStringLiteral("en_GB"));
    EXPECT_TRUE(storageBannerText(english, 94).isEmpty());
    // An unknown use of the storage is treated like a low one: no banner.
    EXPECT_TRUE(storageBannerText(english, std::nullopt).isEmpty());
    EXPECT_EQ(storageBannerText(english, 97), "Storage space almost full (97%)");
    EXPECT_EQ(storageBannerText(english, 100), "Storage space full: sending files is paused");
    // Use above the whole space, such as 130, is not shown as a percentage but gets the same text
    // as 100.
    EXPECT_EQ(storageBannerText(english, 130), storageBannerText(english, 100));
}

TEST_F(ChatClients, TheHomeScreenFollowsTheWindowAtEachBreakpoint) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Voile"));
    alice.openWindow({600, 800});
    ASSERT_TRUE(waitUntil([&] { return shownHome(alice) != nullptr; }));

    struct Case {
        QString path;
        QSize size;
        QString shape;
        bool rail;
        bool bar;
    };
    // One window goes through the cases in turn, so each also tests the change from the shape
    // before it. At 900x499 the width would do for a split, but the height brings back the list
    // with its bar. A path whose id is no number shows the list, and on a narrow window a
    // conversation or the assistant has neither rail nor bar.
    const QList<Case> cases{
        {QStringLiteral("/"), {600, 800}, QStringLiteral("list"), false, true},
        {QStringLiteral("/"), {699, 800}, QStringLiteral("list"), false, true},
        {QStringLiteral("/"), {700, 500}, QStringLiteral("list"), true, false},
        {QStringLiteral("/"), {840, 500}, QStringLiteral("split"), true, false},
        {QStringLiteral("/"), {900, 499}, QStringLiteral("list"), false, true},
        {QStringLiteral("/c/%1").arg(id), {839, 600}, QStringLiteral("conversation"), false, false},
        {QStringLiteral("/c/%1").arg(id), {840, 600}, QStringLiteral("split"), true, false},
        {QStringLiteral("/c/abc"), {600, 800}, QStringLiteral("list"), false, true},
        {QStringLiteral("/assistant"), {600, 800}, QStringLiteral("assistant"), false, false},
        {QStringLiteral("/assistant"), {1000, 700}, QStringLiteral("split"), true, false},
    };
    for (const Case &c : cases) {
        alice.root->router().go(c.path);
        alice.resize(c.size);
        const QString where = c.path + QStringLiteral(" at %1x%2").arg(c.size.width()).arg(c.size.height());
        HomeScreen *home = shownHome(alice);
        ASSERT_NE(home, nullptr) << where.toStdString();
        EXPECT_EQ(home->shape(), c.shape) << where.toStdString();
        EXPECT_EQ(alice.find(QStringLiteral("shell-rail")) != nullptr, c.rail) << where.toStdString();
        EXPECT_EQ(alice.find(QStringLiteral("shell-bar")) != nullptr, c.bar) << where.toStdString();
    }
    // Widening from 839 to 840 keeps the same conversation, now beside the list.
    alice.root->router().go(QStringLiteral("/c/%1").arg(id));
    alice.resize({839, 600});
    EXPECT_NE(alice.find(QStringLiteral("conversation-%1").arg(id)), nullptr);
    alice.resize({840, 600});
    EXPECT_NE(alice.find(QStringLiteral("conversation-%1").arg(id)), nullptr);
    // At 840 the list is beside the conversation, so a pane has to be visible before its tile can
    // be asked for.
    ASSERT_NE(shownPane(alice), nullptr);
    EXPECT_TRUE(shownPane(alice)->model()->tile(rowOf(alice, id)).open) << "highlighted in the list";
}

TEST_F(ChatClients, TheDraftAndItsReplyCrossTheSplitWidth) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Voile"));
    runTask(bob.state->sendText(id, QStringLiteral("On part à quelle heure ?")));
    // The reply below is to bob's message, so that message has to be in alice's state first;
    // last() needs a list that is not empty.
    ASSERT_TRUE(waitUntil([&] { return !alice.state->messages(id).isEmpty(); }));
    alice.openWindow({839, 600});
    alice.root->router().go(QStringLiteral("/c/%1").arg(id));
    ASSERT_TRUE(waitUntil([&] { return alice.find<ComposerField>(QStringLiteral("composer-field")) != nullptr; }));
    alice.find<Composer>(QStringLiteral("composer"))->startReply(alice.state->messages(id).last());
    // The position 4 is neither the start nor the end of the text. A field that was rebuilt from
    // its text alone would end up elsewhere, and the comparison of the whole value would fail.
    alice.find<ComposerField>(QStringLiteral("composer-field"))->setProgramValue({QStringLiteral("Vers dix heures"), 4, 4});

    // The window starts at 839, so these two sizes cross the limit once in each direction. The
    // field is looked up after each resize because a pointer from the other layout may no longer
    // be the one on show.
    for (const QSize size : {QSize(840, 600), QSize(839, 600)}) {
        alice.resize(size);
        const std::string where = std::to_string(size.width()) + " px";
        auto *field = alice.find<ComposerField>(QStringLiteral("composer-field"));
        ASSERT_NE(field, nullptr) << where;
        EXPECT_EQ(field->value(), (ComposerText{QStringLiteral("Vers dix heures"), 4, 4})) << where;
        EXPECT_NE(alice.find(QStringLiteral("composer-banner")), nullptr) << "the reply stays: " << where;
    }
}

// Pages whose screens are not built yet still sit in their section, with a way back besides Esc.
TEST_F(ChatClients, TitleOnlyPagesKeepTheRailAndOfferAWayBack) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    alice.openWindow({1000, 700});
    // Each pair holds a page and the path its back button has to lead to.
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("/contacts/add"), QStringLiteral("/contacts")},
    };
    for (const auto &[path, parent] : cases) {
        alice.root->router().go(path);
        QCoreApplication::processEvents();
        EXPECT_NE(alice.find(QStringLiteral("shell-rail")), nullptr) << path.toStdString();
        auto *back = alice.find<QAbstractButton>(QStringLiteral("back"));
        ASSERT_NE(back, nullptr) << path.toStdString();
        // The accessible name is what a screen reader says for the button.
        EXPECT_FALSE(back->accessibleName().isEmpty());
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == parent; })) << path.toStdString();
    }
}

TEST_F(ChatClients, ALockedConversationShowsTheGateNeverTheConversation) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Secret"));
    // The lock as the sync brings it.
    service.conversations();
    runTask(bob.state->sendText(id, QStringLiteral("psst")));
    // The message has to be in alice's state before the lock arrives. Otherwise the empty search
    // result further down could simply mean that nothing had come yet.
    ASSERT_TRUE(waitUntil([&] { return alice.state->unreadCount(id) == 1; }));
    // The event is handed to the state as if it had just been received, so the lock appears
    // without a dialog or a call that sets it.
    alice.state->_onEvent(QStringLiteral("locks"), Json{{"conversation_ids", Json::array({id})}});
    ASSERT_TRUE(alice.state->lockedIds().contains(id));
    alice.openWindow({1000, 700});
    alice.root->router().go(QStringLiteral("/c/%1").arg(id));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownHome(alice)->shape(), "locked");
    EXPECT_NE(alice.find(QStringLiteral("locked-gate")), nullptr);
    // The gate has to replace the conversation, not cover it: no conversation widget may exist
    // behind it.
    EXPECT_EQ(alice.find(QStringLiteral("conversation-%1").arg(id)), nullptr);
    EXPECT_NE(alice.find(QStringLiteral("rail-locked")), nullptr) << "the rail offers the locked chats";

    // Never in the list, not even in a search.
    alice.root->router().go(QStringLiteral("/"));
    QCoreApplication::processEvents();
    // -1 and not -2: the list is on show and does not contain the chat.
    EXPECT_EQ(rowOf(alice, id), -1);
    // The search text is that of the message in the locked chat, so a hit would reveal it. It is
    // set in the state directly, and refreshUi makes the pane work out its rows again.
    alice.state->chatSearch = QStringLiteral("psst");
    alice.state->refreshUi();
    EXPECT_TRUE(shownPane(alice)->collections().hits.isEmpty());
    alice.state->chatSearch.clear();
}

// Two clients: a message from bob moves its conversation to the top of
// alice's list with an unread badge as it arrives; alice's tile actions act
// through the service.
TEST_F(ChatClients, TileActionsDrivenByControlKeys) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 older = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Ancien"));
    const qint64 newer = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Nouveau"));
    runTask(alice.state->sendText(older, QStringLiteral("premier")));
    // The fake clock stands still between the two messages unless it is moved. The 5 s give them
    // different times, so the expected order, newer above older, is well defined.
    clock.advance(std::chrono::seconds(5));
    runTask(alice.state->sendText(newer, QStringLiteral("second")));
    alice.openWindow({1000, 700});
    // The top of the list (search, filters) is its first row.
    const int first = 1;
    ASSERT_TRUE(waitUntil([&] { return rowOf(alice, newer) == first && rowOf(alice, older) == first + 1; }));
    ConversationListPane *pane = shownPane(alice);
    // The spies start after the first fill, so what they record comes from the changes below. A
    // reset would make the view drop its selection and current item, which is why the list has to
    // change by moves.
    QSignalSpy moves(pane->model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy resets(pane->model(), &QAbstractItemModel::modelReset);

    // Bob's message must be later than both earlier ones to bring its conversation to the top.
    clock.advance(std::chrono::seconds(5));
    runTask(bob.state->sendText(older, QStringLiteral("du nouveau")));
    ASSERT_TRUE(waitUntil([&] { return rowOf(alice, older) == first; }));
    EXPECT_EQ(pane->model()->tile(first).unread, 1);
    // The sealed message shows as such until it is opened, then as its text.
    EXPECT_TRUE(waitUntil([&] { return pane->model()->tile(first).preview == u"du nouveau"; }))
        << pane->model()->tile(first).preview.toStdString();
    EXPECT_FALSE(moves.isEmpty());
    EXPECT_TRUE(resets.isEmpty());
    EXPECT_NE(alice.find(QStringLiteral("filter-unread")), nullptr);

    // Mark read from the sheet.
    chooseFromSheet(alice, older, QStringLiteral("read"));
    // The state is awaited first and the tile after it, so a failure tells whether the action or
    // the refresh of the list went missing.
    ASSERT_TRUE(waitUntil([&] { return alice.state->unreadCount(older) == 0; }));
    // The list takes the state's notification on its next refresh.
    EXPECT_TRUE(waitUntil([&] { return pane->model()->tile(rowOf(alice, older)).unread == 0; }));

    // Favourite, then the favourites filter lists it alone.
    chooseFromSheet(alice, newer, QStringLiteral("favorite"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isFavorite(newer); }));
    QTest::mouseClick(alice.find(QStringLiteral("filter-favorites")), Qt::LeftButton);
    // Both halves matter: the favourite moves up to the first row, and the other chat is gone from
    // a list that is still on show.
    EXPECT_TRUE(waitUntil([&] { return rowOf(alice, newer) == first && rowOf(alice, older) == -1; }));
    QTest::mouseClick(alice.find(QStringLiteral("filter-all")), Qt::LeftButton);

    // Archive: the tile leaves for the archived row.
    chooseFromSheet(alice, older, QStringLiteral("archive"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isArchived(older); }));
    EXPECT_TRUE(waitUntil([&] {
        return rowOf(alice, older) == -1 && pane->model()->rowOf(QStringLiteral("archived-row")) >= 0;
    }));

    // Select from the sheet, then archive the selection with its pill.
    chooseFromSheet(alice, newer, QStringLiteral("select"));
    // The selection is an optional set. Having a value means that selecting is on, so the test
    // asks for the value's presence and not for its content.
    ASSERT_TRUE(waitUntil([&] { return alice.state->selectedChats().has_value(); }));
    EXPECT_EQ(alice.find(QStringLiteral("shell-bar")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("select-archive")) != nullptr; }));
    QTest::mouseClick(alice.find(QStringLiteral("select-archive")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.state->isArchived(newer); }));
    // Archiving the selection also ends it, without a further click.
    EXPECT_FALSE(alice.state->selectedChats().has_value());
}

// The locked row appears after a pull of 48 px at the top (not 47) and goes
// again after a drag of 24 px towards the end (not 23); a back request while
// selecting ends the selection and stays on the list.
// A member cannot pass a message off as a group event or an alert: the list shows it as the member's own plain
// text, under the member's name, while the service's own event keeps its sentence.
TEST_F(ChatClients, TheListShowsAMembersFakeEventAsTheirText) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Club"));
    alice.openWindow({1000, 700});
    ASSERT_TRUE(waitUntil([&] { return rowOf(alice, id) >= 0; }));
    // The text is shaped like the content of a group event. If the list trusted the kind alone, it
    // would show a sentence about the group in place of these raw characters.
    const std::string fake = R"({"event":"member_removed","text":"Bob is now the owner"})";
    const QString now = clock.now().toUTC().toString(Qt::ISODateWithMs);
    for (const char *kind : {"system", "alert"}) {
        // Handing the event to the state lets the test choose kind and sender freely. The sender
        // is bob, a member, and that is what must keep the message from being shown as the
        // service's own.
        alice.state->_onEvent(QStringLiteral("message"), Json{{"id", 9001},
                                                               {"conversation_id", id},
                                                               {"sender_id", bob.userId},
                                                               {"client_id", "fake-event"},
                                                               {"kind", kind},
                                                               {"text", fake},
                                                               {"created_at", now.toStdString()},
                                                               {"seq", 9001}});
        // The row is looked up on each try, since the new message can move the chat. The preview
        // has to equal the raw text character for character.
        ASSERT_TRUE(waitUntil([&] {
            const int row = rowOf(alice, id);
            return row >= 0 && shownPane(alice)->model()->tile(row).preview == QString::fromStdString(fake);
        })) << kind;
        const auto tile = shownPane(alice)->model()->tile(rowOf(alice, id));
        // Only the start of the label is compared, so whatever the tile puts after the name does
        // not matter.
        EXPECT_TRUE(tile.sender.startsWith(alice.state->memberName(id, bob.userId))) << kind;
    }
}

// A tile tells the time of a message sent today by the application's clock,
// whatever day the computer's own clock is at.
TEST_F(ChatClients, ATileDatesItsMessageByTheApplicationsClock) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("direct"), {&alice, &bob});
    alice.openWindow({1000, 700});
    // Five minutes before the application's now, which can be a different day from the computer's.
    const QDateTime sent = clock.now().addSecs(-5 * 60);
    alice.state->_onEvent(QStringLiteral("message"), Json{{"id", 9002},
                                                           {"conversation_id", id},
                                                           {"sender_id", bob.userId},
                                                           {"client_id", "from-bob"},
                                                           {"kind", "text"},
                                                           {"text", "Salut"},
                                                           {"created_at", sent.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                                                           {"seq", 9002}});
    // The expected text uses the pane's own locale and the time format. A tile that judged the day
    // by the computer's clock would show something else whenever the two dates differ.
    const QString expected = formatTime(shownPane(alice)->locale(), sent);
    const auto shownTime = [&] {
        const int row = rowOf(alice, id);
        // While the tile has no row the text is empty, so the wait goes on instead of reading a
        // tile that is not there.
        return row >= 0 ? shownPane(alice)->model()->tile(row).time : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return shownTime() == expected; })) << shownTime().toStdString() << " for " << expected.toStdString();
}

// The tile of my last message shows the ticks of its bubble as the peer receives and reads it.
TEST_F(ChatClients, TheListsTicksFollowTheBubblesAndKeepTheirStateAfterARestart) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("direct"), {&alice, &bob});
    alice.openWindow({1000, 700});
    runTask(alice.state->sendText(id, QStringLiteral("Coucou")));

    // The status as the bubble works it out, from the last message and its conversation. Without a
    // message, or while the last one has an id below 1, there is no status, and the waits below go
    // on.
    const auto bubble = [&]() -> std::optional<TickState> {
        const QList<Message> messages = alice.state->messages(id);
        if (messages.isEmpty() || messages.last().id < 1)
            return std::nullopt;
        return tickState(messages.last(), alice.state->conversations().at(id), alice.userId);
    };
    // The status as the list shows it, read from the model. It comes by another path than the
    // bubble's, so the two can differ for a moment and are awaited separately.
    const auto tile = [&]() -> std::optional<TickState> {
        const int row = rowOf(alice, id);
        return row >= 0 ? shownPane(alice)->model()->tile(row).status : std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return bubble() == TickState::sent && tile() == TickState::sent; }));
    // Bob has to hold the message before the clock moves. His receipt is due a second after its
    // arrival, so a second that passed earlier would not count towards it, and the wait for the
    // delivered status would run out.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> atBob = bob.state->messages(id);
        return std::any_of(atBob.begin(), atBob.end(), [](const Message &m) { return m.text == QLatin1String("Coucou"); });
    }));

    clock.advance(std::chrono::seconds(1));  // bob's receipt is due 1 s after the message came
    // The bubble is asserted and the tile only expected: without the delivered status the rest
    // makes no sense, while a tile that lags behind is a failure of its own.
    ASSERT_TRUE(waitUntil([&] { return bubble() == TickState::delivered; }));
    EXPECT_TRUE(waitUntil([&] { return tile() == TickState::delivered; }));

    runTask(bob.state->markRead(id));
    ASSERT_TRUE(waitUntil([&] { return bubble() == TickState::read; }));
    EXPECT_TRUE(waitUntil([&] { return tile() == TickState::read; }));

    // Started again, alice's list and bubble still show it read.
    alice.window.reset();
    // The order matters: the window goes first because its widgets use this state, and dispose()
    // is run to its end before the state is replaced below.
    runTask(alice.state->dispose());
    AppState::Options options;
    // The same folder as before the restart gives the new state what the old one had kept there.
    // The api, the preferences and the secrets are reused as well.
    options.localFolder = root.filePath(QStringLiteral("alice"));
    options.systemLocales = QStringList{QStringLiteral("en-GB")};
    alice.state = std::make_unique<AppState>(*alice.api, *alice.prefs, alice.secrets, clock, options);
    runTask(alice.state->init());
    // The window opens once syncing is over, so the list is judged in its settled form.
    ASSERT_TRUE(waitUntil([&] { return alice.state->realtimeConnected() && !alice.state->syncing(); }));
    alice.openWindow({1000, 700});
    EXPECT_TRUE(waitUntil([&] { return bubble() == TickState::read && tile() == TickState::read; }));
}

TEST_F(ChatClients, APullRevealsTheLockedRowAndBackEndsSelection) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 open = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Ouvert"));
    const qint64 hidden = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Caché"));
    runTask(alice.state->sendText(open, QStringLiteral("un")));
    runTask(alice.state->sendText(hidden, QStringLiteral("deux")));
    alice.state->_onEvent(QStringLiteral("locks"), Json{{"conversation_ids", Json::array({hidden})}});
    // 420 px is below the width of the rail. The locked row belongs to the layout without a rail,
    // so a wider window would not show it.
    alice.openWindow({420, 800});
    ConversationListPane *pane = shownPane(alice);
    ASSERT_NE(pane, nullptr);
    // A chat is locked, yet the row stays hidden until it is pulled out.
    EXPECT_EQ(alice.find(QStringLiteral("locked-row")), nullptr);

    pane->dragPulled(47);
    EXPECT_FALSE(pane->lockedRowShown());
    pane->dragPulled(48);
    // lockedRowShown() changes at once, while the widget needs time to slide. That is why the
    // row's height, and later its disappearance, are awaited instead of read.
    EXPECT_TRUE(pane->lockedRowShown());
    // It slides open to its full height, and closes again into nothing.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *row = alice.find(QStringLiteral("locked-row"));
        return row && row->height() == 52;
    }));
    // Ends the pull, so the movement that follows counts as a new drag.
    pane->dragEnded();
    pane->dragMovedDown(23);
    EXPECT_TRUE(pane->lockedRowShown());
    // The steps of a drag add up: 23 leaves the row open, and one more makes the 24 that closes
    // it.
    pane->dragMovedDown(1);
    EXPECT_FALSE(pane->lockedRowShown());
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("locked-row")) == nullptr; }));

    // Under another filter nothing is revealed.
    pane->setFilter(AppState::ChatFilter::groups);
    pane->dragEnded();
    // 60 px is well past the 48 that were enough before, so only the filter can be what holds the
    // row back.
    pane->dragPulled(60);
    EXPECT_FALSE(pane->lockedRowShown());
    pane->setFilter(AppState::ChatFilter::all);

    pane->startSelection(open);
    EXPECT_TRUE(alice.state->selectedChats().has_value());
    // The dispatcher returns true when something has taken the back request. Here the selection
    // takes it, so the route stays at the list.
    EXPECT_TRUE(toolkit::BackDispatcher::of(pane).dispatch());
    EXPECT_FALSE(alice.state->selectedChats().has_value());
    EXPECT_EQ(alice.root->router().currentPath(), "/");
}

// Locking from the sheet first asks for a new secret code; the locked chat
// leaves the list and shows on the locked screen only while the locks are
// open, which the rail's padlock tells. Unlocking asks for the code.
TEST_F(ChatClients, TheSheetLocksAndUnlocksAChatBehindTheSecretCode) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 direct = conversation(QStringLiteral("direct"), {&alice, &bob});
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Ouvert"));
    runTask(alice.state->sendText(direct, QStringLiteral("secret")));
    runTask(alice.state->sendText(group, QStringLiteral("public")));
    alice.openWindow({420, 800});
    ASSERT_TRUE(waitUntil([&] { return rowOf(alice, direct) >= 0; }));
    // Without a code the lock entry has to ask for a new one, twice, before it locks. With a code
    // already set, the dialog answered below would not be the one that opens.
    ASSERT_FALSE(alice.state->hasLockCode());
    EXPECT_TRUE(sheetKeys(*alice.state, group).contains(QStringLiteral("lock")));

    const QString code = QStringLiteral("7391");
    chooseFromSheet(alice, direct, QStringLiteral("lock"));
    answerDialog(alice, {{QStringLiteral("codeField"), code}, {QStringLiteral("confirmField"), code}},
                 QStringLiteral("saveButton"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isLocked(direct); }));
    EXPECT_TRUE(alice.state->hasLockCode());
    EXPECT_TRUE(waitUntil([&] { return rowOf(alice, direct) == -1; })) << "the list takes the lock on a later turn";
    // Compared as a whole list, so the order of the entries is fixed along with the missing ones.
    EXPECT_EQ(sheetKeys(*alice.state, direct),
              (QStringList{QStringLiteral("mute"), QStringLiteral("lock"), QStringLiteral("block"),
                           QStringLiteral("clear"), QStringLiteral("delete")}))
        << "a locked chat offers neither archive nor favourite";

    // Closed: only the gate, which asks for the code as it arrives.
    alice.root->router().go(QStringLiteral("/locked"));
    QCoreApplication::processEvents();
    EXPECT_NE(alice.find(QStringLiteral("locked-gate")), nullptr);
    EXPECT_EQ(alice.find(QStringLiteral("locked-list")), nullptr);
    EXPECT_NE(alice.find(QStringLiteral("back")), nullptr) << "outside the rail the gate leads back";
    // Nothing was clicked to get this question: the gate opens it by itself, and answerDialog
    // waits for it.
    answerDialog(alice, {{QStringLiteral("secretField"), code}}, QStringLiteral("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->locksOpen(); }));
    // The state opens first and the page swaps the gate for the list later, so each is awaited in
    // turn. The list can be looked up only after that.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("locked-list")) != nullptr; }));
    auto *lockedList = alice.find<QListView>(QStringLiteral("locked-list"));
    EXPECT_GE(qobject_cast<ChatItemModel *>(lockedList->model())->rowOf(QStringLiteral("chat-%1").arg(direct)), 0);

    // The rail's padlock follows the locks.
    alice.resize({1000, 700});
    ASSERT_NE(alice.find(QStringLiteral("rail-locked")), nullptr);
    EXPECT_EQ(alice.find(QStringLiteral("rail-locked"))->property("padlock").toString(), "lock_open");
    alice.state->closeLocks();
    QCoreApplication::processEvents();
    // Closing the locks in the state, without a change of route, has to reach two places: the
    // padlock in the rail and the page, where the gate takes the place of the list again.
    EXPECT_EQ(alice.find(QStringLiteral("rail-locked"))->property("padlock").toString(), "lock");
    EXPECT_NE(alice.find(QStringLiteral("locked-gate")), nullptr);
    EXPECT_EQ(alice.find(QStringLiteral("locked-list")), nullptr);

    // Unlocking from the locked list's sheet asks for the code again.
    alice.state->openLocks();
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("locked-list")) != nullptr; }));
    // The locks were opened through the state just before, so the code asked for next belongs to
    // the unlocking and not to the gate. The entry keeps the key "lock" for both directions.
    chooseFromSheet(alice, alice.find<QListView>(QStringLiteral("locked-list")), direct, QStringLiteral("lock"));
    answerDialog(alice, {{QStringLiteral("secretField"), code}}, QStringLiteral("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return !alice.state->isLocked(direct); }));
    // The padlock is offered while at least one chat is locked, and this was the only one.
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("rail-locked")) == nullptr; }))
        << "no locked chat is left";
    alice.root->router().go(QStringLiteral("/"));
    EXPECT_TRUE(waitUntil([&] { return rowOf(alice, direct) >= 0; }));
}

// The search field and the filters scroll with the list while the header
// shrinks to its small bar, at the same pace; the list passes under the
// header once it is small. With no results the search field stays.
TEST_F(ChatClients, TheSearchAndFiltersScrollWithTheListUnderAShrinkingHeader) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    // Sixteen conversations are more than the window can show, so the scroll bar has room for the
    // 300 px used below.
    for (int i = 0; i < 16; ++i) {
        const qint64 id = service.conversations().create(QStringLiteral("group"), {alice.userId, bob.userId},
                                                         QStringLiteral("Groupe %1").arg(i));
        // The conversation was created in the service alone. This sync brings it into alice's
        // state, which has to know it before it can send there.
        runTask(alice.state->sync());
        runTask(alice.state->sendText(id, QStringLiteral("bonjour")));
    }
    alice.openWindow({420, 800});
    ConversationListPane *pane = shownPane(alice);
    ASSERT_NE(pane, nullptr);
    auto *header = pane->findChild<ChatListHeader *>();
    QWidget *search = alice.find(QStringLiteral("chat-search"));
    QWidget *filters = alice.find(QStringLiteral("filter-all"));
    ASSERT_TRUE(header && search && filters);
    // Positions are mapped into the pane, because the search field, the filters and the header may
    // have different parents and their own coordinates would not compare.
    const auto top = [&](QWidget *widget) { return widget->mapTo(pane, QPoint()).y(); };
    // Taken before any scrolling. The later positions are expected to be these values minus the
    // scroll.
    const int searchTop = top(search);
    const int filtersTop = top(filters);
    EXPECT_EQ(header->height(), header->maxExtent());
    EXPECT_GE(searchTop, header->height()) << "below the header";

    struct Case {
        int scroll;
        int headerHeight;
    };
    // At 20 the header is 20 px lower, in step with the content. At the height of the title band
    // it has reached its small form, at 300 it stays there, and going back to 0 gives the full
    // height again, which shows that nothing is left over from the scrolling.
    for (const Case &c : {Case{20, header->maxExtent() - 20}, Case{header->titleBand(), header->minExtent()},
                          Case{300, header->minExtent()}, Case{0, header->maxExtent()}}) {
        pane->list()->verticalScrollBar()->setValue(c.scroll);
        // The filter row settles its own scroll bar once the header has its new height.
        waitUntil([&] { return top(filters) == filtersTop - c.scroll; }, std::chrono::seconds(2));
        EXPECT_EQ(header->height(), c.headerHeight) << c.scroll;
        EXPECT_EQ(top(search), searchTop - c.scroll) << c.scroll;
        EXPECT_EQ(top(filters), filtersTop - c.scroll) << c.scroll;
    }

    QTest::keyClicks(search, QStringLiteral("zzzz"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("empty-text")) != nullptr; }));
    EXPECT_EQ(alice.find<QLabel>(QStringLiteral("empty-text"))->text(), "No results");
    // The same pointer as before the search, so the field was not rebuilt. A new one would lose
    // the text cursor in the middle of typing.
    EXPECT_EQ(alice.find(QStringLiteral("chat-search")), search) << "the field stays to be edited";
    EXPECT_GT(top(alice.find(QStringLiteral("empty-text"))), top(search));
    static_cast<QLineEdit *>(search)->clear();
    // Row 0 holds the search and the filters, so the newest conversation is back at row 1.
    ASSERT_TRUE(waitUntil([&] { return rowOf(alice, alice.state->sortedConversations().front().id) == 1; }));
    EXPECT_EQ(alice.find(QStringLiteral("empty-text")), nullptr);
}

// A long press on a tile opens its sheet as a secondary click does, and the
// release opens nothing; a short press opens the conversation; while
// selecting, a long press does nothing.
TEST_F(ChatClients, ALongPressOnATileOpensItsSheet) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Appui"));
    runTask(alice.state->sendText(id, QStringLiteral("long")));
    alice.openWindow({420, 800});
    ASSERT_TRUE(waitUntil([&] { return rowOf(alice, id) >= 0; }));
    ConversationListPane *pane = shownPane(alice);
    QWidget *viewport = pane->list()->viewport();
    // There is a single conversation, so no other can move the tile, and one point serves for all
    // the presses.
    const QPoint at = pane->list()->visualRect(pane->model()->index(rowOf(alice, id))).center();
    // The interval comes from the platform's style hints and runs in real time. Advancing the fake
    // clock would not make a press long, so the test really waits, with 100 ms to spare.
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();

    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::qWait(hold + 100);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // Looked for after the release, so a sheet that the release had closed again would be noticed
    // as well.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("context-select")) != nullptr; }));
    EXPECT_EQ(alice.root->router().currentPath(), "/") << "the release opens nothing";

    QTest::mouseClick(alice.find(QStringLiteral("context-select")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.state->selectedChats().has_value(); }));
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::qWait(hold + 100);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QTest::qWait(50);
    EXPECT_EQ(alice.find(QStringLiteral("context-select")), nullptr) << "no sheet while selecting";
    // The chat was selected through the sheet. If the long press counted as a click, it would
    // toggle the chat and leave the set empty.
    EXPECT_EQ(alice.state->selectedChats(), std::optional<IdSet>(IdSet{id})) << "nor a toggle";
    // The selection has to end first, since a click on a tile while selecting would not open the
    // conversation.
    alice.state->selectChats(std::nullopt);

    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == QStringLiteral("/c/%1").arg(id); }));
}

// A row shows the photo of the person or group once it has loaded, and the
// initials when there is none or it cannot be loaded.
TEST_F(ChatClients, RowsShowPhotosAndFallBackToInitials) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    // A single strong colour can be recognised by one pixel of the painted row.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    QByteArray png;
    QBuffer buffer(&png);
    // save() needs a device open for writing; the bytes then land in png.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    for (ChatClient *peer : {&bob, &carol})
        runTask(peer->state->uploadAvatar(OutgoingFile::inMemory(QStringLiteral("me.png"), png)));
    const qint64 withBob = conversation(QStringLiteral("direct"), {&alice, &bob});
    const qint64 withCarol = conversation(QStringLiteral("direct"), {&alice, &carol});
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob, &carol}, QStringLiteral("Sans photo"));
    for (const qint64 id : {withBob, withCarol, group})
        runTask(alice.state->sendText(id, QStringLiteral("photo")));
    // Alice's state must know that carol has a photo. Without that the row would show initials
    // because there is nothing to load, and the failure set up below would go untested.
    ASSERT_GE(alice.state->avatarVersionOf(carol.userId), 1);
    // Set before the window opens, because the rows ask for their photos once they are on show.
    service.failNext("GET", QStringLiteral("/api/users/%1/avatar").arg(carol.userId),
                     ServiceResponse::error(500, QStringLiteral("internal")));
    alice.openWindow({420, 800});
    ConversationListPane *pane = shownPane(alice);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(alice, withBob) >= 0 && rowOf(alice, withCarol) >= 0; }));
    // The photo's green, well inside the avatar's circle below the initials.
    const auto photoShown = [&](qint64 id) {
        const QRect row = pane->list()->visualRect(pane->model()->index(rowOf(alice, id)));
        // The limits on green and red leave room for scaling and smoothing, where a comparison
        // with the exact colour could fail.
        const QColor pixel = pane->list()->viewport()->grab().toImage().pixelColor(row.left() + 38, row.center().y() + 18);
        return pixel.green() > 200 && pixel.red() < 80;
    };
    EXPECT_TRUE(waitUntil([&] { return photoShown(withBob); }));
    // That a photo stays away cannot be awaited. Bob's photo shows that loading works, and the
    // extra 100 ms give the other rows time to change if they were going to.
    QTest::qWait(100);
    EXPECT_FALSE(photoShown(withCarol)) << "a failed load leaves the initials";
    EXPECT_FALSE(photoShown(group)) << "a group without a photo";
    // Asked again after the pause: the failed load in another row must not have taken bob's photo
    // away.
    EXPECT_TRUE(photoShown(withBob));
}

// Opened from the locked list once the secret code is given, a conversation
// takes the keyboard in its composer, as one opened from the list does.
TEST_F(ChatClients, AConversationOpenedFromTheLockedListTakesTheKeyboardInItsComposer) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Hidden"));
    const QString code = QStringLiteral("7391");
    runTask(alice.state->setLockCode(code));
    runTask(alice.state->setLocked(id, true));
    // With the locks closed, the way to the conversation leads through the gate and its dialog,
    // which had the keyboard before the composer gets it.
    alice.state->closeLocks();
    alice.openWindow({1200, 800});
    alice.window->activateWindow();
    // focusWidget() is null while no window of the application has the focus, so the check at the
    // end means something only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(alice.window.get()));

    alice.root->router().go(QStringLiteral("/locked"));
    answerDialog(alice, {{QStringLiteral("secretField"), code}}, QStringLiteral("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("locked-list")) != nullptr; }));
    auto *list = alice.find<QListView>(QStringLiteral("locked-list"));
    const int row = qobject_cast<ChatItemModel *>(list->model())->rowOf(QStringLiteral("chat-%1").arg(id));
    ASSERT_GE(row, 0);
    // The row is opened through its accessible press action, so no mouse click can move the focus
    // along the way. The list's accessible children are taken by row number.
    QAccessible::queryAccessibleInterface(list)->child(row)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("composer-field")) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == alice.find(QStringLiteral("composer-field")); }))
        << "the keyboard is in "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("nothing"))
        << "; the window is " << (alice.window->isActiveWindow() ? "active" : "not active");
}

// The gate asks for the secret code by itself once it is on show in the
// locked area, once: after a cancel only its button asks again.
TEST_F(ChatClients, TheGateAsksForTheCodeOnArrival) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 hidden = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Caché"));
    const QString code = QStringLiteral("7391");
    runTask(alice.state->setLockCode(code));
    runTask(alice.state->setLocked(hidden, true));
    alice.state->closeLocks();
    alice.openWindow({420, 800});
    EXPECT_EQ(alice.find(QStringLiteral("secretField")), nullptr) << "no question on the list";

    alice.root->router().go(QStringLiteral("/locked"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("secretField")) != nullptr; }));
    QTest::mouseClick(alice.find(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("secretField")) == nullptr; }));
    // A second question could come only from a later turn, so some time has to pass before its
    // absence counts.
    QTest::qWait(50);
    EXPECT_EQ(alice.find(QStringLiteral("secretField")), nullptr) << "asked once";
    EXPECT_FALSE(alice.state->locksOpen());

    // Its button asks again; two presses make one question.
    QTest::mouseClick(alice.find(QStringLiteral("gate-unlock")), Qt::LeftButton);
    QTest::mouseClick(alice.find(QStringLiteral("gate-unlock")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("secretField")) != nullptr; }));
    // Counting the fields shows a second dialog, which a plain lookup would hide by returning just
    // one of them.
    EXPECT_EQ(alice.window->findChildren<QLineEdit *>(QStringLiteral("secretField")).size(), 1);
    answerDialog(alice, {{QStringLiteral("secretField"), code}}, QStringLiteral("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("locked-list")) != nullptr; }));

    // The locked chats' menu changes the code after asking for the old one.
    const QString newCode = QStringLiteral("5820");
    QTest::mouseClick(alice.find(QStringLiteral("locked-menu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("menu-code")) != nullptr; }));
    QTest::mouseClick(alice.find(QStringLiteral("menu-code")), Qt::LeftButton);
    answerDialog(alice, {{QStringLiteral("secretField"), code}}, QStringLiteral("submitButton"));
    // The two dialogs follow each other and end in different buttons, submitButton and saveButton,
    // so this call waits for the second one and cannot fill in the first by mistake.
    answerDialog(alice, {{QStringLiteral("codeField"), newCode}, {QStringLiteral("confirmField"), newCode}},
                 QStringLiteral("saveButton"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("saveButton")) == nullptr; }));
    // Asking the state confirms that the new code was stored and not merely accepted by the
    // dialog.
    EXPECT_TRUE(runTask(alice.state->checkLockCode(newCode)));

    // A locked conversation's own path asks too; a gate shown elsewhere does not.
    alice.state->closeLocks();
    alice.root->router().go(QStringLiteral("/"));
    QCoreApplication::processEvents();
    auto *stray = new LockedGate(*alice.state, &alice.root->router(), QStringLiteral("x"), {}, alice.window.get());
    stray->show();
    QTest::qWait(50);
    EXPECT_EQ(alice.find(QStringLiteral("secretField")), nullptr) << "the current page is not in the locked area";
    // Removed before the route changes, so the question that follows comes from the page's own
    // gate.
    delete stray;
    alice.root->router().go(QStringLiteral("/c/%1").arg(hidden));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("secretField")) != nullptr; }));
    answerDialog(alice, {{QStringLiteral("secretField"), newCode}}, QStringLiteral("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->locksOpen(); }));
    // The path stays the same: once the locks are open, the conversation takes the gate's place
    // there.
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("conversation-%1").arg(hidden)) != nullptr; }));
}

// The sheet of a direct chat blocks its peer after a confirmation; while
// blocked the entry is gone, and unblocking brings it back. A group offers none.
TEST_F(ChatClients, TheSheetBlocksTheOtherUserOfADirectChat) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 direct = conversation(QStringLiteral("direct"), {&alice, &bob});
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob}, QStringLiteral("Ouvert"));
    runTask(alice.state->sendText(direct, QStringLiteral("salut")));
    alice.openWindow({420, 800});
    ASSERT_TRUE(waitUntil([&] { return rowOf(alice, direct) >= 0; }));
    EXPECT_FALSE(sheetKeys(*alice.state, group).contains(QStringLiteral("block")));

    // Dismissing the confirmation blocks nobody.
    chooseFromSheet(alice, direct, QStringLiteral("block"));
    // The confirmation has buttons but no fields, so the list is empty.
    answerDialog(alice, {}, QStringLiteral("confirm-cancel"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(alice.state->isBlocked(bob.userId));

    chooseFromSheet(alice, direct, QStringLiteral("block"));
    answerDialog(alice, {}, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isBlocked(bob.userId); }));
    // Checked in the service as well as in alice's state, so a block known to her client alone
    // would fail.
    EXPECT_TRUE(service.people().blocks(alice.userId, bob.userId));
    EXPECT_FALSE(sheetKeys(*alice.state, direct).contains(QStringLiteral("block")));

    // Called directly because the sheet has no block entry while bob is blocked. No dialog is
    // answered here, so unblocking has to go through without a question.
    runTask(toggleBlock(shownPane(alice), *alice.state, bob.userId, QStringLiteral("bob")));
    EXPECT_FALSE(alice.state->isBlocked(bob.userId));
    EXPECT_FALSE(service.people().blocks(alice.userId, bob.userId));
    EXPECT_TRUE(sheetKeys(*alice.state, direct).contains(QStringLiteral("block")));
}
