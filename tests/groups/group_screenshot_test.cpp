/*
 * Signs in four clients against one service, builds a group among them and drives two of the
 * clients through the group pages. The setup order matters: contacts are in place before the group
 * is created, and the role change precedes the sync of the two clients whose windows are opened.
 * One lambda then repeats a page for 4 languages, 2 brightnesses and 2 widths, so its five calls
 * check 80 layouts. A failed ASSERT inside that lambda ends only that call, and the later pages
 * still run.
 */
#include "chat_window.h"
#include "layout_check.h"
#include "people_store.h"

#include <QDir>

// The group pages in the four languages, light and dark, narrow and wide,
// saved under "screenshots/groups/" for review: the information page as its
// owner and as a plain member sees it, the new-group page and its dialogs.
TEST_F(ChatClients, GroupScreenshotsInEachLanguageAndBrightness) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &elodie = signIn(QStringLiteral("elodie"));
    ChatClient &marco = signIn(QStringLiteral("marco"));
    service.user(alice.userId)["display_name"] = "Alice Durand";
    service.user(bob.userId)["display_name"] = "Bob Martin";
    service.user(elodie.userId)["display_name"] = "Élodie Bérard";
    service.user(marco.userId)["display_name"] = "Marco Rossi";
    for (ChatClient *friendOf : {&bob, &elodie, &marco}) {
        runTask(alice.state->addByEmail(friendOf->state->me()->email));
        // The request may reach the other client with a delay, and first() must not be called on
        // an empty list, so this wait has to come before the acceptance.
        ASSERT_TRUE(waitUntil([&] { return !friendOf->state->incoming().isEmpty(); }));
        runTask(friendOf->state->acceptRequest(friendOf->state->incoming().first()));
    }
    ASSERT_TRUE(waitUntil([&] { return alice.state->contacts().size() == 3; }));
    // Marco is a contact but stays outside the group, which leaves alice someone to add when the
    // add-members dialog opens.
    const QList<qint64> members{bob.userId, elodie.userId};
    const qint64 group = runTask(alice.state->createGroup(QStringLiteral("Équipe du port de La Rochelle"), members,
                                                          QStringLiteral("Sorties en mer, marées et réparations du week-end."),
                                                          std::nullopt));
    runTask(alice.state->setMemberRole(group, bob.userId, QStringLiteral("admin")));
    // Only alice and elodie are pictured, so only they need to load the group with bob's new role.
    for (ChatClient *client : {&alice, &elodie})
        runTask(client->state->sync());

    QDir().mkpath(QStringLiteral("screenshots/groups"));
    // An empty dialog name skips the click and pictures the page alone. Otherwise dialog names the
    // widget to click, and shown names a widget whose presence tells that the dialog is open.
    const auto eachLanguageBrightnessAndWidth = [&](ChatClient &client, const QString &name, const QString &path,
                                                    const QString &page, const QString &dialog, const QString &shown) {
        for (const QString &language :
             {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it")}) {
            runTask(client.state->setLocale(language));
            for (const bool dark : {false, true}) {
                client.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
                for (const bool wide : {false, true}) {
                    client.openWindow(wide ? QSize(1200, 800) : QSize(420, 800));
                    client.root->router().go(path);
                    ASSERT_TRUE(waitUntil([&] { return client.find(page) != nullptr; })) << path.toStdString();
                    if (!dialog.isEmpty()) {
                        QWidget *opener = client.find(dialog);
                        ASSERT_NE(opener, nullptr) << dialog.toStdString();
                        QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
                        ASSERT_TRUE(waitUntil([&] { return client.find(shown) != nullptr; })) << shown.toStdString();
                        // The dialog's entrance has ended.
                        runEventsFor(std::chrono::milliseconds(400));
                    }
                    // Handles events still pending, such as layout and paint requests, before the
                    // check; without a dialog, nothing else runs them once the page is found.
                    QCoreApplication::processEvents();
                    // The multi-argument arg() fills the four places in one pass, giving for
                    // example info_owner_fr_dark_wide.png.
                    const QString file = QStringLiteral("screenshots/groups/%1_%2_%3_%4.png")
                                             .arg(name, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                    // EXPECT, unlike ASSERT, lets the remaining variants run after a bad layout.
                    EXPECT_TRUE(cleanLayout(client.window.get(), file));
                }
            }
        }
    };
    const QString info = QStringLiteral("/c/%1/info").arg(group);
    const QString page = QStringLiteral("group-info-page");
    eachLanguageBrightnessAndWidth(alice, QStringLiteral("info_owner"), info, page, {}, {});
    eachLanguageBrightnessAndWidth(elodie, QStringLiteral("info_member"), info, page, {}, {});
    eachLanguageBrightnessAndWidth(alice, QStringLiteral("edit"), info, page, QStringLiteral("group-edit"),
                                   QStringLiteral("group-edit-name"));
    eachLanguageBrightnessAndWidth(alice, QStringLiteral("add_members"), info, page, QStringLiteral("group-add-members"),
                                   QStringLiteral("add-members-confirm"));
    eachLanguageBrightnessAndWidth(alice, QStringLiteral("new_group"), QStringLiteral("/new-group"),
                                   QStringLiteral("new-group-page"), {}, {});
}
