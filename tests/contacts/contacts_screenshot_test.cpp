/*
 * Builds one account, alice, whose people cover several states at once, then pictures her pages
 * from that single setup. Requests, acceptances and blocks run through the clients' own state
 * objects, while display names are written straight into the service's records. A last sync comes
 * before the pictures, so alice's state holds the names and relations by then. One lambda walks
 * language, brightness and width for a page, and another tells it when that page has its data.
 */
#include "chat_window.h"
#include "people_store.h"
#include "layout_check.h"

#include "screens/contacts/contacts_screen.h"

#include <QDir>

// The contacts section and the add-contact page in the four languages, light
// and dark, narrow and wide, saved under "screenshots/contacts/" for review.
TEST_F(ChatClients, ContactsScreenshotsInEachLanguageAndBrightness) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &elodie = signIn(QStringLiteral("elodie"));
    ChatClient &marco = signIn(QStringLiteral("marco"));
    ChatClient &zoe = signIn(QStringLiteral("zoe"));
    service.user(bob.userId)["display_name"] = "Bob Martin";
    service.user(bob.userId)["status"] = "Au port jusqu'à vendredi";
    service.user(elodie.userId)["display_name"] = "Élodie Bérard";
    service.user(marco.userId)["display_name"] = "Marco Rossi";
    service.user(zoe.userId)["display_name"] = "Zoé Lambert";
    // Bob and Élodie become full contacts. The request has to reach the friend's own state before
    // it can be accepted, because first() needs a non-empty incoming list.
    for (ChatClient *friendOf : {&bob, &elodie}) {
        runTask(alice.state->addByEmail(friendOf->state->me()->email));
        ASSERT_TRUE(waitUntil([&] { return !friendOf->state->incoming().isEmpty(); }));
        runTask(friendOf->state->acceptRequest(friendOf->state->incoming().first()));
    }
    // Marco asks alice and gets no answer, which leaves one incoming request for the requests tab.
    runTask(marco.state->addByEmail(alice.state->me()->email));
    runTask(alice.state->blockUser(zoe.userId));
    runTask(alice.state->addByEmail(QStringLiteral("lucia.bianchi@velmora.test")));
    runTask(alice.state->addByEmail(QStringLiteral("old.friend@velmora.test")));
    // Archives the invitation at the back of the service's list, so this has to follow directly
    // after the one for old.friend. Lucia's stays open, and the add page has one of both kinds.
    runTask(alice.state->archiveInvitation(service.people().invitations.back().id, true));
    // Someone who has not answered yet.
    const qint64 noah = service.createUser(QStringLiteral("noah"));
    service.user(noah)["display_name"] = "Noah Weber";
    runTask(alice.state->requestContact(noah));
    // Two contacts are Bob and Élodie, and the one incoming request is Marco's. Noah's unanswered
    // request and the blocked Zoé must not count among the contacts.
    ASSERT_TRUE(waitUntil([&] { return alice.state->contacts().size() == 2 && alice.state->incoming().size() == 1; }));
    runTask(alice.state->sync());

    QDir().mkpath(QStringLiteral("screenshots/contacts"));
    // What each page loads from the service before it is pictured.
    const auto loaded = [&](const QString &name) {
        // Zoé's row among the blocked users is the sign that their list has arrived.
        if (name == QLatin1String("contacts"))
            return alice.find(QStringLiteral("blocked-%1").arg(zoe.userId)) != nullptr;
        if (name == QLatin1String("add"))
            return alice.find(QStringLiteral("invitations-loading")) == nullptr;
        // The requests tab has no separate load to wait for.
        return true;
    };
    // Contacts and requests share one path, so requestsTab picks the tab and name keeps their
    // files apart. One call makes 4 x 2 x 2 = 16 pictures, such as contacts_fr_dark_wide.png.
    const auto eachLanguageBrightnessAndWidth = [&](const QString &name, const QString &path, bool requestsTab) {
        for (const QString &language :
             {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it")}) {
            runTask(alice.state->setLocale(language));
            for (const bool dark : {false, true}) {
                alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
                for (const bool wide : {false, true}) {
                    alice.openWindow(wide ? QSize(1200, 800) : QSize(420, 800));
                    alice.root->router().go(path);
                    QCoreApplication::processEvents();
                    // The tab can be set only once the route has built the screen, hence the
                    // events processed before this. Without a contacts screen the step is skipped.
                    if (auto *screen = alice.find<ContactsScreen>(QStringLiteral("contacts-screen")))
                        screen->setTab(requestsTab ? ContactsTab::requests : ContactsTab::contacts);
                    // The blocked users and the invitations load from the service.
                    EXPECT_TRUE(waitUntil([&] { return loaded(name); })) << name.toStdString() << " " << language.toStdString();
                    QCoreApplication::processEvents();
                    const QString file = QStringLiteral("screenshots/contacts/%1_%2_%3_%4.png")
                                             .arg(name, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                    EXPECT_TRUE(cleanLayout(alice.window.get(), file));
                }
            }
        }
    };
    eachLanguageBrightnessAndWidth(QStringLiteral("contacts"), QStringLiteral("/contacts"), false);
    eachLanguageBrightnessAndWidth(QStringLiteral("requests"), QStringLiteral("/contacts"), true);
    eachLanguageBrightnessAndWidth(QStringLiteral("add"), QStringLiteral("/contacts/add"), false);
}
