/*
 * Drives signed-in chat clients through their windows and checks what a person's profile page
 * shows and what its controls change. A test signs in its clients, sets up contacts, chats or
 * blocks through the service and the client's state, opens the page, then clicks controls found by
 * key. Effects arrive asynchronously, so state and widgets are polled with waitUntil before
 * anything that depends on them is read. The page is reached through the contacts list, an avatar,
 * a chat's title or a direct call of showUserProfile, and these routes must lead to the same page.
 */
#include "chat_window.h"
#include "layout_check.h"
#include "people_store.h"

#include "screens/profile/profile_page.h"
#include "state/app_state_logging.h"
#include "api/detached.h"
#include "widgets/avatar.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>

namespace {

// Gives null while no profile page is found, so the tests poll it both for the page opening and
// for it having closed. They look it up again each time instead of keeping the pointer across a
// close.
ProfilePage *profile(const ChatClient &client) { return client.find<ProfilePage>(QStringLiteral("profile-page")); }

// A window without a snack bar host reads as an empty text, so a comparison with an expected
// message fails instead of dereferencing null.
QString shownSnack(const ChatClient &client) {
    auto *host = client.window->findChild<toolkit::SnackBarHost *>();
    return host ? host->currentText() : QString();
}

// Adds the steps that the profile tests repeat to the client fixture. The helpers use ASSERT
// macros, which return only from the helper itself: after a failed step the test body still runs
// on, so later failures in the same test may be mere consequences of the first.
class Profiles : public ChatClients {
protected:
    // Waits for the control to exist, then insists that it is enabled. Qt drops mouse clicks on a
    // disabled widget silently, which would otherwise show up only as a timeout in some later
    // check.
    void press(ChatClient &client, const QString &key) {
        ASSERT_TRUE(waitUntil([&] { return client.find(key) != nullptr; })) << key.toStdString();
        QWidget *control = client.find(key);
        ASSERT_TRUE(control->isEnabled()) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }

    // The connection is made directly in the service, so no request is sent or accepted. Only
    // alice's client is synced afterwards; a test that reads the other client's contacts has to
    // sync that one itself.
    void befriend(ChatClient &alice, ChatClient &other) {
        service.people().connect(alice.userId, other.userId);
        runTask(alice.state->sync());
    }

    // From the contacts list: the contact's sheet (the menu key), then its head.
    void openFromContacts(ChatClient &alice, qint64 userId) {
        alice.openWindow({420, 800});
        alice.root->router().go(QStringLiteral("/contacts"));
        const QString row = QStringLiteral("contact-%1").arg(userId);
        ASSERT_TRUE(waitUntil([&] { return alice.find(row) != nullptr; }));
        QWidget *control = alice.find(row);
        // The keyboard reason makes this the menu key's event. It carries no mouse position of its
        // own, so the row's centre is given both in the row's coordinates and in screen
        // coordinates.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, control->rect().center(),
                                control->mapToGlobal(control->rect().center()));
        // sendEvent delivers at once and does not take ownership, which is why the event may live
        // on the stack; postEvent would need one from the heap.
        QCoreApplication::sendEvent(control, &event);
        press(alice, QStringLiteral("contact-sheet-open"));
        ASSERT_TRUE(waitUntil([&] { return profile(alice) != nullptr; }));
    }

    void open(ChatClient &alice, qint64 userId, QSize size = {420, 800}) {
        alice.openWindow(size);
        // Starts the task without waiting for its result; the wait below is what tells the caller
        // that the page is there. Not usable with alice's own id, which leads to the settings, so
        // that the wait would time out.
        runDetached(showUserProfile(alice.root, *alice.state, &alice.root->router(), userId), lcState(), "test: ");
        ASSERT_TRUE(waitUntil([&] { return profile(alice) != nullptr; }));
    }

    static QString title(const ChatClient &client) {
        auto *label = client.find<QLabel>(QStringLiteral("profile-title"));
        return label ? label->text() : QString();
    }
};

} // namespace

TEST_F(Profiles, AContactsProfileFromTheContactsSheetBlocksAndUnblocks) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    openFromContacts(alice, bob.userId);
    EXPECT_EQ(title(alice), QStringLiteral("Contact info"));
    // Each key is waited for separately and checked with EXPECT, so one missing control is named
    // and the remaining ones are still tried.
    for (const char *key : {"profile-chat", "profile-call", "profile-video", "profile-search", "profile-notifications",
                            "profile-lock", "profile-favorite", "profile-add-to-group", "profile-remove-contact"})
        EXPECT_TRUE(waitUntil([&] { return alice.find(QString::fromLatin1(key)) != nullptr; })) << key;
    EXPECT_TRUE(alice.find(QStringLiteral("profile-call"))->isEnabled());

    // Blocking asks first; call and video are then off.
    press(alice, QStringLiteral("profile-block"));
    press(alice, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isBlocked(bob.userId); }));
    // The state can change before the page follows. Waiting for the unblock row makes sure that
    // the buttons read next belong to the page as drawn for a blocked person, not to the earlier
    // one with calls enabled.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-unblock")) != nullptr; }));
    EXPECT_FALSE(alice.find(QStringLiteral("profile-call"))->isEnabled());
    EXPECT_FALSE(alice.find(QStringLiteral("profile-video"))->isEnabled());
    EXPECT_TRUE(alice.find(QStringLiteral("profile-search"))->isEnabled());
    // Unblocking does not ask.
    press(alice, QStringLiteral("profile-unblock"));
    ASSERT_TRUE(waitUntil([&] { return !alice.state->isBlocked(bob.userId); }));
    EXPECT_TRUE(waitUntil([&] { return shownSnack(alice).contains(QStringLiteral("bob")); })) << shownSnack(alice).toStdString();
}

TEST_F(Profiles, TheAvatarOfAContactOrOfABlockedUserOpensTheProfile) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &zoe = signIn(QStringLiteral("zoe"));
    befriend(alice, bob);
    // Sharing a group is what lets the service show zoe to alice without their being contacts.
    // Once blocked, she is listed under a "blocked-" row instead of a "contact-" row.
    conversation(QStringLiteral("group"), {&alice, &zoe}, QStringLiteral("Crew"));
    runTask(alice.state->blockUser(zoe.userId));
    alice.openWindow({420, 800});
    alice.root->router().go(QStringLiteral("/contacts"));
    for (const QString &row : {QStringLiteral("contact-%1").arg(bob.userId), QStringLiteral("blocked-%1").arg(zoe.userId)}) {
        ASSERT_TRUE(waitUntil([&] { return alice.find(row) != nullptr; })) << row.toStdString();
        auto *avatar = alice.find(row)->findChild<Avatar *>();
        ASSERT_NE(avatar, nullptr);
        // The click goes to the avatar inside the row, not to the row, so this tests the avatar's
        // own handling.
        QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
        ASSERT_TRUE(waitUntil([&] { return profile(alice) != nullptr; })) << row.toStdString();
        EXPECT_EQ(profile(alice)->facts().userId, row.startsWith(QLatin1String("contact")) ? bob.userId : zoe.userId);
        // Closes the page with an empty result. The wait for it to be gone is needed before the
        // next round: otherwise bob's page, still open, could satisfy the wait meant for zoe's.
        toolkit::OverlayHost::finish(profile(alice), {});
        ASSERT_TRUE(waitUntil([&] { return profile(alice) == nullptr; }));
    }
    // The row itself still opens the conversation.
    EXPECT_EQ(alice.root->router().currentPath(), QStringLiteral("/contacts"));
}

TEST_F(Profiles, TheAvatarOfARequestOpensTheSendersProfile) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    // The request is addressed by email, and alice's client learns of it without an explicit sync
    // here, hence the wait for exactly one incoming request.
    runTask(carol.state->addByEmail(alice.state->me()->email));
    ASSERT_TRUE(waitUntil([&] { return alice.state->incoming().size() == 1; }));
    const qint64 request = alice.state->incoming().first().id;
    alice.openWindow({420, 800});
    alice.root->router().go(QStringLiteral("/contacts"));
    // The row is keyed by the request's id, not by carol's user id; the page it opens must
    // nevertheless be about the sender.
    const QString row = QStringLiteral("request-%1-row").arg(request);
    ASSERT_TRUE(waitUntil([&] { return alice.find(row) != nullptr; }));
    auto *avatar = alice.find(row)->findChild<Avatar *>();
    ASSERT_NE(avatar, nullptr);
    QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    ASSERT_TRUE(waitUntil([&] { return profile(alice) != nullptr; }));
    EXPECT_EQ(profile(alice)->facts().userId, carol.userId);
}

TEST_F(Profiles, ANonContactIsAskedToBecomeOneAndTheChipFollows) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    // The service shows a user only to those who share a conversation with them.
    const qint64 crew = conversation(QStringLiteral("group"), {&alice, &carol}, QStringLiteral("Crew"));
    open(alice, carol.userId);
    // Waiting for this button first gives the absence checks below their meaning: on a page not
    // yet filled in, they would pass whatever the rules were.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-add-contact")) != nullptr; }));
    EXPECT_NE(alice.find(QStringLiteral("profile-group-%1").arg(crew)), nullptr);
    EXPECT_EQ(alice.find(QStringLiteral("profile-add-to-group")), nullptr);
    EXPECT_EQ(title(alice), QStringLiteral("Profile"));
    EXPECT_EQ(alice.find(QStringLiteral("profile-presence")), nullptr);
    EXPECT_EQ(alice.find(QStringLiteral("profile-notifications")), nullptr);
    press(alice, QStringLiteral("profile-add-contact"));
    EXPECT_TRUE(waitUntil([&] { return shownSnack(alice) == QStringLiteral("Request sent"); }));
    // The chip takes the button's place, so the button's absence is checked only after the chip
    // has appeared.
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-request-sent")) != nullptr; }));
    EXPECT_EQ(alice.find(QStringLiteral("profile-add-contact")), nullptr);
}

TEST_F(Profiles, RemovingAContactLeavesThePageOnTheSamePersonAsANonContact) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    open(alice, bob.userId);
    press(alice, QStringLiteral("profile-remove-contact"));
    press(alice, QStringLiteral("confirm-ok"));
    // The contact leaves the state first and the page follows, so the new title and the add button
    // are each waited for.
    ASSERT_TRUE(waitUntil([&] { return !alice.state->contacts().contains(bob.userId); }));
    EXPECT_TRUE(waitUntil([&] { return title(alice) == QStringLiteral("Profile"); }));
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-add-contact")) != nullptr; }));
    EXPECT_NE(profile(alice), nullptr);
}

// A change notification that changes nothing shown keeps the page as it is
// (its media tiles would load again, the reader would lose their place).
TEST_F(Profiles, ThePageIsBuiltAgainOnlyWhenWhatItShowsChanged) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    open(alice, bob.userId);
    // The handle appears once the user has been loaded from the service. Taking the column earlier
    // could catch the rebuild that this loading causes and fail the comparison below.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-handle")) != nullptr; }));
    // QPointer turns null when the column is deleted. A rebuilt page therefore cannot pass as the
    // old one by reusing its address.
    QPointer<QWidget> column = alice.find(QStringLiteral("profile-column"));
    ASSERT_NE(column, nullptr);
    alice.state->refreshUi();
    // Lets a rebuild that was merely queued run now, so that finding the same column means none
    // was asked for.
    QCoreApplication::processEvents();
    EXPECT_EQ(alice.find(QStringLiteral("profile-column")), column.data());
    runTask(alice.state->blockUser(bob.userId));
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-unblock")) != nullptr; }));
    // Holds whether the old column is already deleted, when the pointer is null, or still waiting
    // for deletion.
    EXPECT_NE(alice.find(QStringLiteral("profile-column")), column.data());
}

TEST_F(Profiles, TheChatsActionsReachTheService) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    const qint64 chat = runTask(alice.state->openDirect(bob.userId));
    runTask(alice.state->sendText(chat, QStringLiteral("Tide at six")));
    open(alice, bob.userId);

    // The same row archives and unarchives. Each press waits for its effect, since a second press
    // made too early would act on the old state.
    press(alice, QStringLiteral("profile-archived"));
    EXPECT_TRUE(waitUntil([&] { return alice.state->isArchived(chat); }));
    press(alice, QStringLiteral("profile-archived"));
    EXPECT_TRUE(waitUntil([&] { return !alice.state->isArchived(chat); }));

    // Clearing asks, then empties the chat and keeps it.
    press(alice, QStringLiteral("profile-clear"));
    press(alice, QStringLiteral("confirm-ok"));
    EXPECT_TRUE(waitUntil([&] { return alice.state->messages(chat).isEmpty(); }));
    EXPECT_TRUE(alice.state->directWith(bob.userId).has_value());

    // Search leaves the profile for the chat, its search asked for.
    press(alice, QStringLiteral("profile-search"));
    EXPECT_TRUE(waitUntil([&] { return profile(alice) == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == QStringLiteral("/c/%1").arg(chat); }));

    // The chat button goes to the chat as well.
    open(alice, bob.userId);
    press(alice, QStringLiteral("profile-chat"));
    EXPECT_TRUE(waitUntil([&] { return profile(alice) == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == QStringLiteral("/c/%1").arg(chat); }));

    // Deleting asks, then the chat leaves the chat list; the profile stays open.
    runTask(alice.state->sendText(chat, QStringLiteral("Tide at seven")));
    open(alice, bob.userId);
    press(alice, QStringLiteral("profile-delete"));
    press(alice, QStringLiteral("confirm-ok"));
    const auto listed = [&] {
        // The list is kept in a local so that both iterators passed to any_of come from the same
        // list.
        const QList<Conversation> chats = alice.state->sortedConversations();
        return std::any_of(chats.cbegin(), chats.cend(), [&](const Conversation &c) { return c.id == chat; });
    };
    EXPECT_TRUE(waitUntil([&] { return !listed(); }));
    EXPECT_NE(profile(alice), nullptr);
}

TEST_F(Profiles, FavouriteWithoutAChatMakesTheChatFirst) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    open(alice, bob.userId);
    // Establishes that there is no direct chat yet; without this the test would also pass if the
    // page merely marked an existing one.
    ASSERT_FALSE(alice.state->directWith(bob.userId));
    press(alice, QStringLiteral("profile-favorite"));
    // Two steps follow the press: the chat is made, then marked. The id can be read only after the
    // first, and the mark is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return alice.state->directWith(bob.userId).has_value(); }));
    const qint64 chat = alice.state->directWith(bob.userId)->id;
    EXPECT_TRUE(waitUntil([&] { return alice.state->isFavorite(chat); }));
    EXPECT_TRUE(waitUntil([&] { return shownSnack(alice) == QStringLiteral("Added to favourites"); }))
        << shownSnack(alice).toStdString();
    // Now that the chat exists, its archive row shows.
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-archived")) != nullptr; }));
}

// Locking from the profile locks that chat and leaves the other locked chats closed.
TEST_F(Profiles, LockingFromTheProfileChangesThatChatsLockOnly) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    befriend(alice, bob);
    befriend(alice, carol);
    runTask(alice.state->setLockCode(QStringLiteral("482916")));
    const qint64 withCarol = runTask(alice.state->openDirect(carol.userId));
    runTask(alice.state->setLocked(withCarol, true));
    const qint64 withBob = runTask(alice.state->openDirect(bob.userId));
    // Carol's chat has to be sealed before the page is used. Finding it sealed again at the end
    // then shows that locking bob's chat did not open the locks on the way.
    ASSERT_TRUE(alice.state->isSealed(withCarol));
    alice.openWindow({420, 800});
    alice.root->router().go(QStringLiteral("/c/%1").arg(withBob));
    // The chat's title opens the profile, from the keyboard too.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("chat-title-area")) != nullptr; }));
    QWidget *title = alice.find(QStringLiteral("chat-title-area"));
    EXPECT_EQ(title->accessibleName(), QStringLiteral("bob"));
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return profile(alice) != nullptr; }));
    // Opened from the chat: no chat button.
    EXPECT_EQ(alice.find(QStringLiteral("profile-chat")), nullptr);
    press(alice, QStringLiteral("profile-lock"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isLocked(withBob); }));
    EXPECT_FALSE(alice.state->locksOpen());
    EXPECT_TRUE(alice.state->isSealed(withCarol));
    // A locked chat has no favourite row, so its disappearance shows that the open page followed
    // the new lock.
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-favorite")) == nullptr; }));
}

TEST_F(Profiles, OnesOwnProfileGoesToTheSettings) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    alice.openWindow({420, 800});
    runDetached(showUserProfile(alice.root, *alice.state, &alice.root->router(), alice.userId), lcState(), "test: ");
    EXPECT_TRUE(waitUntil([&] { return alice.root->router().currentPath() == QStringLiteral("/settings"); }));
    // Checked after the route has changed, so the redirect has already taken place when the page
    // is looked for.
    EXPECT_EQ(profile(alice), nullptr);
}

// A contact's and a stranger's profile in the four languages, light and dark,
// narrow and wide, under "screenshots/profile/"; the layout check passes on each.
TEST_F(Profiles, ScreenshotsInEachLanguageAndBrightness) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    // These edit the service's own records, which exist only after signIn. They come before the
    // sync in befriend, so alice's client can fetch the new names with it.
    service.user(bob.userId)["display_name"] = "Bob Martin";
    service.user(bob.userId)["status"] = "Au port jusqu'à vendredi";
    service.user(carol.userId)["display_name"] = "Carol Bianchi";
    befriend(alice, bob);
    // Carol is never made a contact; this shared group is what makes her profile visible to alice
    // as a stranger's.
    conversation(QStringLiteral("group"), {&alice, &bob, &carol}, QStringLiteral("Régate d'automne"));
    runTask(alice.state->openDirect(bob.userId));
    runTask(alice.state->sendText(alice.state->directWith(bob.userId)->id, QStringLiteral("See https://example.org")));
    QDir().mkpath(QStringLiteral("screenshots/profile"));
    // Four languages, two brightnesses, two widths and two people make 32 pictures, each taken in
    // a window opened for it.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                for (ChatClient *whom : {&bob, &carol}) {
                    open(alice, whom->userId, wide ? QSize(1200, 800) : QSize(420, 800));
                    // Loaded from the service.
                    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("profile-handle")) != nullptr; }));
                    // Runs the events still queued after loading, so that the layout is settled
                    // before it is checked and saved.
                    QCoreApplication::processEvents();
                    // Bob in French, dark and wide gives "contact_fr_dark_wide.png". The
                    // multi-argument arg replaces the markers in one pass, so a percent sign in a
                    // value is not taken for another marker.
                    const QString file = QStringLiteral("screenshots/profile/%1_%2_%3_%4.png")
                                             .arg(whom == &bob ? QStringLiteral("contact") : QStringLiteral("stranger"),
                                                  language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                    EXPECT_TRUE(cleanLayout(alice.window.get(), file)) << file.toStdString();
                }
            }
        }
    }
}
