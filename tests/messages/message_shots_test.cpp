/*
 * Drives one prepared group conversation through sixteen window setups and checks the layout of
 * five pages in each, 80 pictures in all. Messages, receipts, a reaction and stars are made once
 * by three signed-in people; the loops then vary language, theme and width, with a new window for
 * alice each time. Each page is opened, pictured and closed before the next, and no deletion or
 * forwarding is confirmed, so the same message serves every round.
 */
#include "build_paths.h"
#include "message_clients.h"
#include "layout_check.h"

#include "screens/messages/message_info_page.h"
#include "screens/messages/starred_page.h"

#include <QDir>

#include <functional>

namespace {

const QString messageShotFolder = screenshotFolder(QStringLiteral("messages"));

// Dismisses from the top until no overlay is left, so a sheet and whatever was opened over it go
// in one call. The short wait lets pending events run before the next click.
void closeTop(const ChatClient &client) {
    auto *host = client.window->findChild<toolkit::OverlayHost *>();
    while (host && host->depth() > 0)
        host->dismissTop();
    QTest::qWait(20);
}

}  // namespace

// The action sheet, the delete dialog, the forward screen, the message information and the starred messages in
// the four languages, light and dark, narrow and wide, saved under "screenshots/messages/" for review.
TEST_F(MessageClients, ScreenshotsOfTheMessagePages) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 group = conversation(QStringLiteral("group"), {&alice, &bob, &carol}, QStringLiteral("Équipe Voile"));
    const qint64 direct = directBetween(alice, bob);
    runTask(alice.state->sync());
    const Message plan = said(alice, group, QStringLiteral("Départ samedi à 7 h du port, retour dimanche soir si le vent tient 🌬️"));
    said(bob, direct, QStringLiteral("Le détail est ici : https://example.org/regate"));
    ASSERT_TRUE(waitUntil([&] { return find(bob, group, plan.text).has_value(); }));
    ASSERT_NE(openChat(bob, group), nullptr);  // Bob reads it, Carol only receives it
    // Bob's read mark has to reach alice's state before her information page is pictured, or the
    // receipts shown could differ between runs.
    ASSERT_TRUE(waitUntil([&] {
        const auto peer = alice.state->conversations().at(group).member(bob.userId);
        return peer && peer->lastReadMessageId.value_or(0) >= plan.id;
    }));
    bob.window.reset();
    runTask(alice.state->toggleReaction(*find(alice, group, plan.text), QStringLiteral("👍")));
    runTask(alice.state->setStarred(plan.id, true));
    const Message theirs = *find(alice, direct, QStringLiteral("Le détail est ici : https://example.org/regate"));
    runTask(alice.state->setStarred(theirs.id, true));

    QDir().mkpath(messageShotFolder);
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                // Destroys the window of the previous setup, so the next one opens at its own size
                // with the language and theme just set.
                alice.window.reset();
                ASSERT_NE(openChat(alice, group, wide ? QSize(1200, 800) : QSize(420, 800)), nullptr);
                // A bad layout is only an EXPECT, so the remaining pictures are still taken, while
                // a failed ASSERT in the steps between ends the test. A name looks like
                // "sheet_en_light_narrow.png".
                const auto shot = [&](const QString &what) {
                    QTest::qWait(60);
                    const QString name = QStringLiteral("%1/%2_%3_%4_%5.png")
                                             .arg(messageShotFolder, what, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                    EXPECT_TRUE(cleanLayout(alice.window.get(), name)) << name.toStdString();
                };
                ASSERT_TRUE(openActions(alice, plan.id));
                shot(QStringLiteral("sheet"));
                ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-delete")));
                ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("delete-everyone")) != nullptr; }));
                shot(QStringLiteral("delete"));
                closeTop(alice);

                ASSERT_TRUE(openActions(alice, plan.id));
                ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-forward")));
                ASSERT_TRUE(clickOn(alice, QStringLiteral("pick-chat-%1").arg(direct)));
                // The confirm button shows that a chat is picked; it is not pressed, so nothing is
                // forwarded.
                ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("picker-confirm")) != nullptr; }));
                shot(QStringLiteral("forward"));
                closeTop(alice);

                ASSERT_TRUE(openActions(alice, plan.id));
                ASSERT_TRUE(clickOn(alice, QStringLiteral("msg-info")));
                // The page can exist while its data is still on the way, so the picture waits for
                // both.
                ASSERT_TRUE(waitUntil([&] {
                    auto *page = alice.find<MessageInfoPage>(QStringLiteral("message-info"));
                    return page && !page->loading();
                }));
                shot(QStringLiteral("info"));
                closeTop(alice);

                // The task is left running instead of awaited, so the row of the starred message
                // is the sign that the page is ready.
                alice.state->detach(openStarred(shownChat(alice), *alice.state, &alice.root->router()), "shot: ");
                ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("starred-%1").arg(plan.id)) != nullptr; }));
                shot(QStringLiteral("starred"));
                closeTop(alice);
            }
        }
    }
}
