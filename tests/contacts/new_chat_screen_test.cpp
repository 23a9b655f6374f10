/*
 * Drives the new-chat sheet in a real window, with signed-in clients talking to the test service.
 * Contacts are made on the service and reach the client through a sync; the sheet is then opened
 * by clicking the button in the conversation list. From there the tests use the letter bar, the
 * rows, the keyboard and the back dispatcher, and read the result from the scroll position and the
 * router's path. Opening and closing take effect over the event loop, so those checks wait for a
 * condition.
 */
#include "chat_window.h"
#include "layout_check.h"
#include "people_store.h"

#include "screens/new_chat/new_chat_list.h"
#include "screens/new_chat/new_chat_screen.h"
#include "toolkit/back_dispatcher.h"

#include <QDir>
#include <QLineEdit>
#include <QScrollBar>

namespace {

// Null while no sheet is open, which the tests use both to wait for its opening and to confirm
// that it has gone.
NewChatScreen *newChat(const ChatClient &client) { return client.find<NewChatScreen>(QStringLiteral("new-chat-screen")); }

// Keeps the two preparations in the order the tests need: contacts are given first, then the sheet
// is opened over a state that already has them.
class NewChat : public ChatClients {
protected:
    // `count` contacts of Alice's, made on the service and synced, named from the list in turn.
    void giveContacts(ChatClient &alice, int count, const QStringList &names) {
        for (int at = 0; at < count; ++at) {
            const qint64 id = service.createUser(QStringLiteral("p%1").arg(at));
            service.user(id)["display_name"] = QStringLiteral("%1 %2").arg(names[at % names.size()]).arg(at).toStdString();
            service.people().connect(alice.userId, id);
        }
        // The users were connected on the service alone, so alice's state learns of them through
        // this sync.
        runTask(alice.state->sync());
        ASSERT_EQ(alice.state->contacts().size(), std::size_t(count));
    }

    // Opens the sheet from the conversation list's new-chat button, as a person does.
    void openFromTheList(ChatClient &client, QSize size = {420, 800}) {
        client.openWindow(size);
        // The button may not be there as soon as the window opens, so it is looked up for the
        // click only after it has been found once.
        ASSERT_TRUE(waitUntil([&] { return client.find(QStringLiteral("new-chat")) != nullptr; }));
        QWidget *button = client.find(QStringLiteral("new-chat"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_TRUE(waitUntil([&] { return newChat(client) != nullptr; }));
        QCoreApplication::processEvents();
    }

    // The line at the top of the list's visible part.
    static QString topLine(NewChatScreen *screen) {
        // The point lies one pixel below the top edge of the viewport, so a title that was
        // scrolled exactly to the top is the row found. Where no row lies there the key is empty,
        // which equals none of the expected keys.
        NewChatList *list = screen->list();
        const QModelIndex top = list->indexAt(QPoint(40, 1));
        return top.isValid() ? list->lines()->line(top.row()).key : QString();
    }
};

} // namespace

TEST_F(NewChat, TheLetterBarJumpsOverFiveHundredContacts) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    // Seven names share 500 contacts, about 71 each, so a group is far taller than the 800 pixel
    // window. Even the last one, "#", has enough rows below its title to bring that title to the
    // top.
    giveContacts(alice, 500, {"Anna", "Bruno", "Élodie", "Marco", "Nina", "Zoé", "4 Saisons"});
    openFromTheList(alice);
    NewChatScreen *screen = newChat(alice);
    auto *letters = screen->findChild<QWidget *>(QStringLiteral("new-chat-letters"));
    ASSERT_NE(letters, nullptr);
    ASSERT_TRUE(letters->isVisible());
    const auto touch = [&](const QString &symbol) {
        // The position in this string is the symbol's slot on the bar, with "#" as the 27th.
        // Touching the middle of the slot keeps rounding away from its edges: M is index 12, so
        // the touch lands at 12.5 slots.
        const int index = int(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ#").indexOf(symbol));
        const qreal slot = qreal(letters->height()) / 27;
        const QPoint at(letters->width() / 2, int((index + 0.5) * slot));
        QTest::mousePress(letters, Qt::LeftButton, {}, at);
        QTest::mouseRelease(letters, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    touch(QStringLiteral("M"));
    EXPECT_EQ(topLine(screen), QStringLiteral("letter-M"));
    // No name begins with Q: the next group that exists, Z.
    touch(QStringLiteral("Q"));
    EXPECT_EQ(topLine(screen), QStringLiteral("letter-Z"));
    // The same symbol again, after the reader scrolled away, jumps again.
    screen->list()->verticalScrollBar()->setValue(0);
    // Scrolling back to the top did not go through the bar, so a bar that ignored a repeated
    // symbol would leave the list there.
    touch(QStringLiteral("Q"));
    EXPECT_EQ(topLine(screen), QStringLiteral("letter-Z"));
    touch(QStringLiteral("#"));
    EXPECT_EQ(topLine(screen), QStringLiteral("letter-#"));
    // Dragging along the bar jumps once per symbol.
    const qreal slot = qreal(letters->height()) / 27;
    // Half a slot down is the middle of "A". The jump is checked before the release, so it has to
    // happen on the press.
    QTest::mousePress(letters, Qt::LeftButton, {}, QPoint(8, int(0.5 * slot)));
    EXPECT_EQ(topLine(screen), QStringLiteral("letter-A"));
    // The event is built by hand to say that the left button is held during the move. The move
    // itself is caused by no button, hence NoButton, and 1.5 slots is the middle of "B".
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 1.5 * slot), letters->mapToGlobal(QPointF(8, 1.5 * slot)),
                     Qt::NoButton, Qt::LeftButton, {});
    // sendEvent delivers at once, so the new top line can be read right after it.
    QCoreApplication::sendEvent(letters, &move);
    EXPECT_EQ(topLine(screen), QStringLiteral("letter-B"));
    QTest::mouseRelease(letters, Qt::LeftButton, {}, QPoint(8, int(1.5 * slot)));
}

TEST_F(NewChat, AJumpToAGroupNearTheEndStopsAtTheListsEnd) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    // Twelve is just enough for letter groups, with four contacts in each of the three. The Z
    // group is shorter than the window, so its title cannot reach the top.
    giveContacts(alice, 12, {"Anna", "Bruno", "Zoé"});
    openFromTheList(alice);
    NewChatScreen *screen = newChat(alice);
    QScrollBar *bar = screen->list()->verticalScrollBar();
    // Without room to scroll, value and maximum would both be 0 and the check after the jump would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    screen->jumpTo(QStringLiteral("Z"));
    EXPECT_EQ(bar->value(), bar->maximum());
    screen->jumpTo(QStringLiteral("A"));
    EXPECT_EQ(topLine(screen), QStringLiteral("letter-A"));
}

TEST_F(NewChat, TappingAContactOpensTheirConversationAndTheSheetGoes) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    // Connecting them on the service makes Bob a contact without a conversation, so the tap has to
    // create one.
    service.people().connect(alice.userId, bob.userId);
    runTask(alice.state->sync());
    openFromTheList(alice, {1200, 800});
    NewChatScreen *screen = newChat(alice);
    // The wide window shows the centred panel.
    EXPECT_EQ(screen->geometry().width(), 520);
    NewChatList *list = screen->list();
    const int row = list->lines()->rowOf(QStringLiteral("contact-%1").arg(bob.userId));
    ASSERT_GE(row, 0);
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the list
    // widget around it.
    const QRect box = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    // The conversation's id is known only once the service has answered, and the expected path is
    // built from it.
    ASSERT_TRUE(waitUntil([&] { return alice.state->directWith(bob.userId).has_value(); }));
    const qint64 id = alice.state->directWith(bob.userId)->id;
    EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == QStringLiteral("/c/%1").arg(id); }));
    // Nothing may be left to go back to, so the conversation has to take the sheet's place on the
    // stack instead of lying over it.
    EXPECT_FALSE(alice.root->router().canPop());
    EXPECT_TRUE(waitUntil([&] { return newChat(alice) == nullptr; }));
}

TEST_F(NewChat, ActionRowsOpenTheirPagesAndBackFirstEmptiesTheSearch) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    for (const auto &[key, path] : {std::pair(QStringLiteral("new-chat-group"), QStringLiteral("/new-group")),
                                    std::pair(QStringLiteral("new-chat-contact"), QStringLiteral("/contacts/add"))}) {
        // The first pass ends on another page, so each one opens the window and the sheet anew.
        openFromTheList(alice);
        NewChatList *list = newChat(alice)->list();
        // The row is focused and then activated with Return, which covers the keyboard way in; the
        // mouse is covered by the contact test.
        list->focusRow(list->lines()->rowOf(key));
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == path; })) << path.toStdString();
    }

    openFromTheList(alice);
    auto *search = alice.find<QLineEdit>(QStringLiteral("new-chat-search"));
    // Blanks filter nothing, yet the field is not empty, so the first back has to clear it and
    // leave the sheet open. Only the second back closes the sheet and returns to "/".
    search->setText(QStringLiteral("   "));
    auto &back = toolkit::BackDispatcher::of(alice.window.get());
    EXPECT_TRUE(back.dispatch());
    QCoreApplication::processEvents();
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_NE(newChat(alice), nullptr);
    EXPECT_TRUE(back.dispatch());
    EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == QStringLiteral("/"); }));
    EXPECT_TRUE(waitUntil([&] { return newChat(alice) == nullptr; }));
}

TEST_F(NewChat, AFailedOpeningKeepsTheSheetOnTheSameList) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    service.people().connect(alice.userId, bob.userId);
    runTask(alice.state->sync());
    openFromTheList(alice);
    // Set after the sheet has opened and just before the row is activated, so that the failure
    // meets the request that opens the conversation.
    service.failNext("POST", QStringLiteral("/api/conversations/direct"), ServiceResponse::error(500, QStringLiteral("internal")));
    NewChatList *list = newChat(alice)->list();
    list->activateRow(list->lines()->rowOf(QStringLiteral("contact-%1").arg(bob.userId)));
    auto *host = alice.window->findChild<toolkit::SnackBarHost *>();
    // The message shows that the failure has been handled. Checking the path before it appeared
    // would pass even if the sheet left later.
    EXPECT_TRUE(waitUntil([&] { return !host->currentText().isEmpty(); }));
    EXPECT_EQ(alice.root->router().currentPath(), QStringLiteral("/new-chat"));
    EXPECT_NE(newChat(alice), nullptr);
}

// The sheet in the four languages, light and dark, narrow and wide, under
// "screenshots/new_chat/"; the layout check passes on each.
TEST_F(NewChat, ScreenshotsInEachLanguageAndBrightness) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    // Fourteen contacts are past the twelve that start letter groups. The names bring accents, an
    // Ø and a leading digit into the pictures, so "#" has a group as well.
    giveContacts(alice, 14, {"Anna Keller", "Bruno Martin", "Élodie Bérard", "Marco Rossi", "Zoé Lambert", "Øystein Berg", "4 Saisons"});
    QDir().mkpath(QStringLiteral("screenshots/new_chat"));
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                // The window and sheet are opened again for each of the 16 combinations, so
                // newChat has to be asked anew and no pointer is kept between passes.
                openFromTheList(alice, wide ? QSize(1200, 800) : QSize(420, 800));
                // Past the slide.
                EXPECT_TRUE(waitUntil([&] {
                    return newChat(alice)->geometry() == NewChatPage::sheetRect(alice.root->size());
                }));
                // All three settings go into the name, as in de_dark_wide.png, so no picture
                // overwrites another.
                const QString file = QStringLiteral("screenshots/new_chat/%1_%2_%3.png")
                                         .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                EXPECT_TRUE(cleanLayout(alice.window.get(), file)) << file.toStdString();
            }
        }
    }
}
