#include "chat_window.h"

#include "screens/home/conversation_list_pane.h"

#include <QContextMenuEvent>
#include <QDir>

// The chats section in the four languages, light and dark, narrow and wide,
// saved under "screenshots/chats/" for review.
TEST_F(ChatClients, ScreenshotsInEachLanguageAndBrightness) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 sailing = conversation(QStringLiteral("group"), {&alice, &bob, &carol}, QStringLiteral("Équipe Voile"));
    const qint64 direct = conversation(QStringLiteral("direct"), {&alice, &bob});
    const qint64 quiet = conversation(QStringLiteral("group"), {&alice, &carol}, QStringLiteral("Club de lecture"));
    const qint64 old = conversation(QStringLiteral("group"), {&alice, &carol}, QStringLiteral("Vacances 2025"));
    runTask(alice.state->sendText(old, QStringLiteral("Les photos sont en ligne")));
    runTask(alice.state->sendText(quiet, QStringLiteral("Prochain livre : « Le Petit Prince » ?")));
    runTask(alice.state->sendText(direct, QStringLiteral("Tu viens ce soir ?")));
    runTask(bob.state->sendText(direct, QStringLiteral("Oui, j'arrive vers 19 h avec le dessert et les boissons pour tout le monde")));
    runTask(carol.state->sendText(sailing, QStringLiteral("Départ de la régate à 10 h, rendez-vous au ponton")));
    runTask(bob.state->sendText(sailing, QStringLiteral("Je prends les gilets")));
    ASSERT_TRUE(waitUntil([&] { return alice.state->unreadCount(sailing) == 2 && alice.state->unreadCount(direct) == 1; }))
        << alice.state->unreadCount(sailing) << " " << alice.state->unreadCount(direct) << " " << alice.state->messages(direct).size() << " " << bob.state->messages(direct).size() << " " << int(bob.state->messages(direct).value(1).sendState);
    runTask(alice.state->setMute(quiet, 604800));
    runTask(alice.state->setArchived(old, true));

    QDir().mkpath(QStringLiteral("screenshots/chats"));
    for (const QString language : {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                alice.openWindow(wide ? QSize(1100, 720) : QSize(420, 820));
                alice.root->router().go(wide ? QStringLiteral("/c/%1").arg(direct) : QStringLiteral("/"));
                QCoreApplication::processEvents();
                const QString name = QStringLiteral("screenshots/chats/home_%1_%2_%3.png")
                                         .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                EXPECT_TRUE(alice.window->grab().save(name));
            }
        }
    }
    // The archived screen and a search, in English.
    runTask(alice.state->setLocale(QStringLiteral("en")));
    alice.state->setThemeMode(ThemeMode::light);
    alice.openWindow({420, 820});
    alice.root->router().go(QStringLiteral("/archived"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(alice.window->grab().save(QStringLiteral("screenshots/chats/archived_en.png")));
    alice.root->router().go(QStringLiteral("/"));
    alice.state->chatSearch = QStringLiteral("régate");
    alice.state->refreshUi();
    alice.openWindow({420, 820});
    QCoreApplication::processEvents();
    EXPECT_TRUE(alice.window->grab().save(QStringLiteral("screenshots/chats/search_en.png")));
    alice.state->chatSearch.clear();

    // The context sheet of the direct chat, with its lock and block entries.
    for (const QString language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            alice.openWindow({420, 820});
            auto *pane = alice.window->findChild<ConversationListPane *>();
            ASSERT_NE(pane, nullptr);
            const QRect box = pane->list()->visualRect(pane->model()->index(
                pane->model()->rowOf(QStringLiteral("chat-%1").arg(direct))));
            QContextMenuEvent menu(QContextMenuEvent::Mouse, box.center());
            QCoreApplication::sendEvent(pane->list()->viewport(), &menu);
            ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("sheet-block")) != nullptr; }));
            QTest::qWait(400);  // the sheet slides in
            const QString name = QStringLiteral("screenshots/chats/sheet_%1_%2.png")
                                     .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(alice.window->grab().save(name));
        }
    }

    // The gate of the locked chats, narrow in light and wide in dark.
    alice.state->_onEvent(QStringLiteral("locks"), Json{{"conversation_ids", Json::array({quiet})}});
    for (const bool dark : {false, true}) {
        alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        alice.openWindow(dark ? QSize(1100, 720) : QSize(420, 820));
        alice.root->router().go(QStringLiteral("/locked"));
        QCoreApplication::processEvents();
        ASSERT_NE(alice.find(QStringLiteral("gate-unlock")), nullptr);
        const QString name = QStringLiteral("screenshots/chats/locked_gate_en_%1.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(alice.window->grab().save(name));
    }
}
