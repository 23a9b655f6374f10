/*
 * Plays whole contact stories through the real screens: adding by email, accepting, blocking,
 * searching, selecting several requests, and inviting someone without an account. The helpers find
 * controls by key in a client's current window and click, type or ask for a menu there. What one
 * client does reaches another through the shared service with a delay, so the tests poll with
 * waitUntil on the state or on a control before they go on. A window must be open before a helper
 * is used on that client.
 */
#include "chat_window.h"
#include "people_store.h"

#include "api/detached.h"
#include "state/app_state_logging.h"

#include "screens/contacts/add_contact_screen.h"
#include "screens/contacts/contacts_screen.h"
#include "screens/contacts/request_tile.h"
#include "screens/contacts/sent_list.h"
#include "widgets/app_shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>

namespace {

// Null until the screen is visible, which lets openContacts() use it as the condition it waits
// for.
ContactsScreen *contactsScreen(const ChatClient &client) { return client.find<ContactsScreen>(QStringLiteral("contacts-screen")); }

// Empty both when no message shows and when the window has no host, so a comparison with an
// expected text simply fails in either case.
QString snack(const ChatClient &client) {
    auto *host = client.window->findChild<toolkit::SnackBarHost *>();
    return host ? host->currentText() : QString();
}

// Clicks the visible control with that key once it shows.
void press(ChatClient &client, const QString &key) {
    // A failed ASSERT leaves only this helper and the calling test runs on; the key in the message
    // tells which step went wrong.
    ASSERT_TRUE(waitUntil([&] { return client.find(key) != nullptr; })) << key.toStdString();
    QWidget *control = client.find(key);
    // A click on a disabled control does nothing, and the test would then fail at some later wait
    // with no hint of the cause.
    ASSERT_TRUE(control->isEnabled()) << key.toStdString();
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

// The context menu of a control, as a right click or the menu key asks for it.
void contextMenu(ChatClient &client, const QString &key) {
    ASSERT_TRUE(waitUntil([&] { return client.find(key) != nullptr; })) << key.toStdString();
    QWidget *control = client.find(key);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, control->rect().center(), control->mapToGlobal(control->rect().center()));
    // sendEvent() delivers at once, but the sheet or menu it brings up may take longer to show;
    // callers go on with press(), which waits for its control.
    QCoreApplication::sendEvent(control, &event);
}

// Replaces the whole text: insert() first removes the selection, so an empty text clears the
// field. Unlike press() it doesn't wait, so the field has to be showing already.
void type(ChatClient &client, const QString &key, const QString &text) {
    auto *field = client.find<QLineEdit>(key);
    ASSERT_NE(field, nullptr) << key.toStdString();
    field->setFocus();
    field->selectAll();
    field->insert(text);
}

class Contacts : public ChatClients {
protected:
    // The two become contacts through the service, as another device of theirs would.
    void befriend(ChatClient &one, ChatClient &other) {
        // `other` must have no earlier request pending, because the first incoming one is
        // accepted. Both waits are needed: the request has to arrive before first() may be called
        // on the list, and the caller counts on `one` having the contact on return.
        const QString email = other.state->me()->email;
        runTask(one.state->addByEmail(email));
        ASSERT_TRUE(waitUntil([&] { return !other.state->incoming().isEmpty(); }));
        runTask(other.state->acceptRequest(other.state->incoming().first()));
        ASSERT_TRUE(waitUntil([&] { return one.state->contacts().contains(other.userId); }));
    }

    // Opens a new window each time, so screens and controls fetched before the call are gone
    // afterwards.
    void openContacts(ChatClient &client, QSize size = {420, 800}) {
        client.openWindow(size);
        client.root->router().go(QStringLiteral("/contacts"));
        ASSERT_TRUE(waitUntil([&] { return contactsScreen(client) != nullptr; }));
    }
};

}  // namespace

TEST_F(Contacts, OneAddsTheOtherByEmailAndTheOtherAcceptsLive) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    openContacts(bob);
    // With no request pending the screen opens on the contacts tab. This window stays open for the
    // rest of the test, so that Alice's request has to reach a screen already on show.
    EXPECT_EQ(contactsScreen(bob)->currentTab(), ContactsTab::contacts);
    EXPECT_NE(bob.find(QStringLiteral("contacts-empty")), nullptr);

    openContacts(alice);
    press(alice, QStringLiteral("add-contact"));
    ASSERT_TRUE(waitUntil([&] { return alice.find<QLineEdit>(QStringLiteral("add-email")) != nullptr; }));
    // The button is off as long as no address has been typed.
    EXPECT_FALSE(alice.find(QStringLiteral("add-by-email"))->isEnabled());
    // The spaces around the address must not matter: a request to Bob still has to come out of it.
    type(alice, QStringLiteral("add-email"), QStringLiteral("  bob@velmora.test "));
    press(alice, QStringLiteral("add-by-email"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->outgoing().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return snack(alice) == "Request sent"; })) << snack(alice).toStdString();
    // The field is emptied once the request is sent, ready for the next address.
    EXPECT_TRUE(alice.find<QLineEdit>(QStringLiteral("add-email"))->text().isEmpty());
    // The sent list shows the request waiting for an answer.
    const qint64 requestId = alice.state->outgoing().first().id;
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("req-%1-false").arg(requestId)) != nullptr; }));

    // Bob's open screen hears of it: the requests tab counts it; he accepts there.
    ASSERT_TRUE(waitUntil([&] { return !bob.state->incoming().isEmpty(); }));
    press(bob, QStringLiteral("tab-1"));
    EXPECT_EQ(contactsScreen(bob)->currentTab(), ContactsTab::requests);
    press(bob, QStringLiteral("request-accept-%1").arg(requestId));
    ASSERT_TRUE(waitUntil([&] { return bob.state->contacts().contains(alice.userId); }));
    // Alice did nothing herself here; her list has to change through what the service tells her of
    // Bob's answer.
    ASSERT_TRUE(waitUntil([&] { return alice.state->contacts().contains(bob.userId); }));
    press(bob, QStringLiteral("tab-0"));
    EXPECT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("contact-%1").arg(alice.userId)) != nullptr; }));
    // An accepted request also leaves the sender's list of requests waiting for an answer.
    EXPECT_TRUE(waitUntil([&] { return alice.state->outgoing().isEmpty(); }));
}

TEST_F(Contacts, ARequestOpensOnTheRequestsTabAndTileButtonsFollowTheWidth) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    // The request comes in before Alice's screen is opened, which is what makes it start on the
    // requests tab below.
    runTask(bob.state->addByEmail(alice.state->me()->email));
    ASSERT_TRUE(waitUntil([&] { return alice.state->incoming().size() == 1; }));
    const qint64 id = alice.state->incoming().first().id;
    // Both sizes use the same pending request. Each opens a new screen, so the first tab is chosen
    // anew, and the tile sets its buttons beside the text at 1200 but not at 420.
    for (const auto &[size, beside] : {std::pair(QSize(420, 800), false), std::pair(QSize(1200, 800), true)}) {
        openContacts(alice, size);
        EXPECT_EQ(contactsScreen(alice)->currentTab(), ContactsTab::requests);
        ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("request-%1").arg(id)) != nullptr; }));
        // Lets the layout settle before the tile is asked where its buttons are.
        QCoreApplication::processEvents();
        EXPECT_EQ(alice.find<RequestTile>(QStringLiteral("request-%1").arg(id))->buttonsBeside(), beside) << size.width();
    }
}

TEST_F(Contacts, BlockedFromTheSheetThenUnblockedFromTheBlockedSection) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    befriend(alice, bob);
    openContacts(alice);
    contextMenu(alice, QStringLiteral("contact-%1").arg(bob.userId));
    // The sheet entry and then the question are each waited for by press() itself, so no wait
    // stands between the steps.
    press(alice, QStringLiteral("contact-sheet-block"));
    press(alice, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->isBlocked(bob.userId); }));
    EXPECT_TRUE(waitUntil([&] { return snack(alice) == "Blocked: bob"; })) << snack(alice).toStdString();
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("blocked-%1").arg(bob.userId)) != nullptr; }));

    // A search hides the section; clearing it brings it back.
    type(alice, QStringLiteral("contacts-search"), QStringLiteral("bo"));
    // find() gives null for a hidden section as well as for a deleted one, so either way of taking
    // it off the screen passes.
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("blocked-section")) == nullptr; }));
    type(alice, QStringLiteral("contacts-search"), QString());
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("blocked-%1").arg(bob.userId)) != nullptr; }));

    press(alice, QStringLiteral("unblock-%1").arg(bob.userId));
    ASSERT_TRUE(waitUntil([&] { return !alice.state->isBlocked(bob.userId); }));
    // Bob was the only one blocked, so the whole section goes with him and not just his row.
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("blocked-section")) == nullptr; }));
}

TEST_F(Contacts, SearchFoldsAccentsAndCaseAndSaysWhenNothingMatches) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &elodie = signIn(QStringLiteral("elodie"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    // Changed in the service before the two become contacts, and Alice syncs once more before her
    // screen opens, so that the row is built with the accented name.
    service.user(elodie.userId)["display_name"] = "Élodie Bérard";
    befriend(alice, elodie);
    befriend(alice, bob);
    runTask(alice.state->sync());
    openContacts(alice);
    const QString elodieRow = QStringLiteral("contact-%1").arg(elodie.userId);
    const QString bobRow = QStringLiteral("contact-%1").arg(bob.userId);
    // "ELODIE BER" differs from the name in case and accents and runs across its space. Two spaces
    // alone count as no search and leave both rows.
    const struct {
        const char *search;
        bool elodie;
        bool bob;
    } cases[] = {{"ELODIE BER", true, false}, {"bérard", true, false}, {"  ", true, true}, {"bob", false, true}};
    for (const auto &c : cases) {
        type(alice, QStringLiteral("contacts-search"), QString::fromUtf8(c.search));
        // One turn of the event loop is all the filter gets: rows are then checked for being there
        // and for being gone, without polling.
        QCoreApplication::processEvents();
        EXPECT_EQ(alice.find(elodieRow) != nullptr, c.elodie) << c.search;
        EXPECT_EQ(alice.find(bobRow) != nullptr, c.bob) << c.search;
    }
    type(alice, QStringLiteral("contacts-search"), QStringLiteral("zz"));
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("contacts-no-results")) != nullptr; }));
}

TEST_F(Contacts, SelectionDeclinesSeveralAfterAQuestionAndAcceptsWithout) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    ChatClient &dave = signIn(QStringLiteral("dave"));
    for (ChatClient *asking : {&bob, &carol, &dave})
        runTask(asking->state->addByEmail(alice.state->me()->email));
    ASSERT_TRUE(waitUntil([&] { return alice.state->incoming().size() == 3; }));
    openContacts(alice);
    ContactsScreen *screen = contactsScreen(alice);
    auto *shell = alice.window->findChild<AppShell *>();
    // The bar has to take up room at first, otherwise the 0 expected once selecting starts would
    // prove nothing.
    ASSERT_GT(shell->barInset(), 0);

    press(alice, QStringLiteral("contacts-menu"));
    press(alice, QStringLiteral("contacts-menu-select"));
    ASSERT_TRUE(waitUntil([&] { return screen->selecting(); }));
    EXPECT_TRUE(waitUntil([&] { return shell->barInset() == 0; }));
    // While selecting, the search is disabled, and with nothing chosen yet the decline button is
    // not there.
    EXPECT_FALSE(alice.find(QStringLiteral("contacts-search"))->isEnabled());
    EXPECT_EQ(alice.find(QStringLiteral("requests-decline")), nullptr);

    // The list is copied before any row is pressed, so the two ids stay the same whatever happens
    // to the state meanwhile. Declining these two of three leaves the one used below.
    const QList<ContactRequest> incoming = alice.state->incoming();
    for (const ContactRequest &request : incoming.first(2))
        press(alice, QStringLiteral("request-%1").arg(request.id) + QStringLiteral("-row"));
    press(alice, QStringLiteral("requests-decline"));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("confirm-ok")) != nullptr; }));
    press(alice, QStringLiteral("confirm-ok"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->incoming().size() == 1; }));
    // Selecting is expected to be over as soon as the declined requests are gone, without a
    // further step.
    EXPECT_FALSE(screen->selecting());

    // Holding the last one (here with the menu key) starts selecting with it chosen; accepting asks nothing.
    const qint64 last = alice.state->incoming().first().id;
    // Read before accepting, since the request and its sender leave the incoming list with the
    // answer.
    const qint64 sender = alice.state->incoming().first().from.id;
    contextMenu(alice, QStringLiteral("request-%1-row").arg(last));
    ASSERT_TRUE(waitUntil([&] { return screen->selecting(); }));
    // The button shows without a row being pressed, because the menu key has already chosen the
    // request.
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("requests-accept")) != nullptr; }));
    press(alice, QStringLiteral("requests-accept"));
    ASSERT_TRUE(waitUntil([&] { return alice.state->incoming().isEmpty(); }));
    // Checked after the request is gone, so it holds that no question was left open on the way.
    EXPECT_EQ(alice.find(QStringLiteral("confirm-ok")), nullptr);
    EXPECT_TRUE(waitUntil([&] { return alice.state->contacts().contains(sender); }));
}

TEST_F(Contacts, AnInvitationIsSentResentAndRevoked) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    alice.openWindow({420, 800});
    alice.root->router().go(QStringLiteral("/contacts/add"));
    ASSERT_TRUE(waitUntil([&] { return alice.find<SentList>(QStringLiteral("sent-list")) != nullptr; }));
    // The empty list is waited for first, so that the entry expected later can only come from this
    // invitation.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("invitations-none")) != nullptr; }));
    // No user was created with this address, so adding it leads to an invitation instead of a
    // contact request.
    type(alice, QStringLiteral("add-email"), QStringLiteral("nobody@velmora.test"));
    press(alice, QStringLiteral("add-by-email"));
    ASSERT_TRUE(waitUntil([&] { return snack(alice) == "Invitation sent to nobody@velmora.test"; })) << snack(alice).toStdString();
    ASSERT_EQ(service.people().invitations.size(), 1u);
    // Taken from the service's own record, because the keys of the tile and its buttons contain
    // the id.
    const qint64 id = service.people().invitations.front().id;
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("inv-%1-false").arg(id)) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("invite-count")) != nullptr; }));

    press(alice, QStringLiteral("inv-resend-%1").arg(id));
    ASSERT_TRUE(waitUntil([&] { return snack(alice).startsWith("Invitation sent again"); })) << snack(alice).toStdString();
    // One mail from the invitation itself and one from sending it again.
    EXPECT_EQ(service.mails().size(), 2u);
    // No resend left: only revoking stays.
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("inv-resend-%1").arg(id)) == nullptr; }));
    press(alice, QStringLiteral("inv-revoke-%1").arg(id));
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("invitations-none")) != nullptr; }));
    // The tile has gone from the screen by now; this makes sure that the service has dropped the
    // invitation as well.
    EXPECT_TRUE(service.people().invitations.empty());
}

TEST_F(Contacts, AnInvitationNotMailedShowsItsLinkAndQrCodeUntilOk) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    alice.openWindow({420, 800});
    Invitation invitation;
    invitation.email = QStringLiteral("far@velmora.test");
    invitation.link = QStringLiteral("https://velmora.test/invite/abc");
    bool closed = false;
    // The values come in as parameters, which the coroutine keeps in its own frame across the
    // wait; captures would belong to the lambda object instead. `closed` is only pointed to, so it
    // has to live until the dialog ends.
    auto shown = [](QWidget *context, Invitation invitation, bool *closed) -> QCoro::Task<> {
        co_await showInvitationResult(context, invitation, false);
        *closed = true;
    };
    // Started without waiting for it: the coroutine stays suspended until the dialog closes, and
    // only the presses below close it.
    runDetached(shown(alice.root, invitation, &closed), lcState(), "test: ");
    ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("invitation-qr")) != nullptr; }));
    press(alice, QStringLiteral("invitation-copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), *invitation.link);
    // Gives a dialog that wrongly closed on copying the chance to finish, so that the two checks
    // after this would notice.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed);
    EXPECT_NE(alice.find(QStringLiteral("invitation-qr")), nullptr);
    press(alice, QStringLiteral("invitation-ok"));
    // The flag is set only after showInvitationResult() has returned to the coroutine, so this
    // shows that OK ends the wait and not just that the dialog disappears.
    EXPECT_TRUE(waitUntil([&] { return closed; }));
}
