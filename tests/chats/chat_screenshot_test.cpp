/*
 * Builds one set of conversations for three clients signed in to a loopback service, then pictures
 * Alice's screens and expects cleanLayout to accept each one. A picture comes from setting
 * language and brightness on her state, opening a new window, going to a route and letting pending
 * events run. The blocks share that state and add to it: twelve more groups, a search, a lock
 * event and at last a dropped connection. Their order therefore matters, and the drop comes last
 * because nothing here restores the connection.
 */
#include "chat_window.h"
#include "layout_check.h"
#include "realtime_hub.h"

#include "screens/home/chat_avatar_pictures.h"
#include "screens/home/conversation_list_pane.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

// The chats section in the four languages, light and dark, narrow and wide,
// saved under "screenshots/shell/" for review.
TEST_F(ChatClients, ScreenshotsInEachLanguageAndBrightness) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 sailing = conversation(QStringLiteral("group"), {&alice, &bob, &carol}, QStringLiteral("Équipe Voile"));
    const qint64 direct = conversation(QStringLiteral("direct"), {&alice, &bob});
    const qint64 quiet = conversation(QStringLiteral("group"), {&alice, &carol}, QStringLiteral("Club de lecture"));
    const qint64 old = conversation(QStringLiteral("group"), {&alice, &carol}, QStringLiteral("Vacances 2025"));
    // The sends run from the chat meant to look oldest to the newest: old, quiet, direct, then
    // sailing.
    runTask(alice.state->sendText(old, QStringLiteral("Les photos sont en ligne")));
    runTask(alice.state->sendText(quiet, QStringLiteral("Prochain livre : « Le Petit Prince » ?")));
    runTask(alice.state->sendText(direct, QStringLiteral("Tu viens ce soir ?")));
    runTask(bob.state->sendText(direct, QStringLiteral("Oui, j'arrive vers 19 h avec le dessert et les boissons pour tout le monde")));
    runTask(carol.state->sendText(sailing, QStringLiteral("Départ de la régate à 10 h, rendez-vous au ponton")));
    runTask(bob.state->sendText(sailing, QStringLiteral("Je prends les gilets")));
    // Messages of the others count as unread, her own do not: Carol's and Bob's make 2 in the
    // sailing group, and Bob's reply makes 1 in the direct chat. The wait is needed because they
    // were sent from other clients and reach Alice's state later.
    ASSERT_TRUE(waitUntil([&] { return alice.state->unreadCount(sailing) == 2 && alice.state->unreadCount(direct) == 1; }))
        << alice.state->unreadCount(sailing) << " " << alice.state->unreadCount(direct) << " " << alice.state->messages(direct).size() << " " << bob.state->messages(direct).size() << " " << int(bob.state->messages(direct).value(1).sendState);
    // Bob has a photo; the others show their initials.
    QImage photo(96, 96, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 0, 96);
    sky.setColorAt(0, QColor(0x4F, 0x9D, 0xE8));
    sky.setColorAt(1, QColor(0xF2, 0xB8, 0x6B));
    painter.fillRect(photo.rect(), sky);
    painter.setBrush(QColor(0x2B, 0x3A, 0x55));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(28, 18, 40, 40));
    // This ellipse runs from y 62 to 122, so the 96-pixel image cuts its lower part off.
    painter.drawEllipse(QRectF(14, 62, 68, 60));
    // Painting has to end before the image is saved. `photo` is also declared before its painter,
    // since a QPainter must not outlive the device it paints on.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    runTask(bob.state->uploadAvatar(OutgoingFile::inMemory(QStringLiteral("bob.png"), png)));
    // Alice syncs after the upload and before her state is asked for Bob's avatar version below;
    // the picture is looked up under that version.
    runTask(alice.state->sync());
    runTask(alice.state->setMute(quiet, 604800));
    runTask(alice.state->setArchived(old, true));

    ChatAvatarPictures &pictures = ChatAvatarPictures::of(*alice.state);
    const qint64 bobVersion = alice.state->avatarVersionOf(bob.userId);
    // Each turn asks for the picture again until it is there. Without the wait, the first
    // screenshots could be taken before the photo has arrived.
    ASSERT_TRUE(waitUntil([&] { return !pictures.picture(false, bob.userId, bobVersion).isNull(); }));

    QDir().mkpath(QStringLiteral("screenshots/shell"));
    // The home screen under `name`_<language>_<brightness>_<width>.png.
    const auto eachLanguageBrightnessAndWidth = [&](const QString &name) {
        // Four languages, two brightnesses and two widths make 16 pictures a call, for example
        // "home_fr_dark_wide.png". The loops leave Alice in Italian and dark, with the wide window
        // still open.
        for (const QString &language :
             {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it")}) {
            runTask(alice.state->setLocale(language));
            for (const bool dark : {false, true}) {
                alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
                for (const bool wide : {false, true}) {
                    alice.openWindow(wide ? QSize(1200, 800) : QSize(420, 800));
                    // The route is set after openWindow() because that call replaces the root
                    // view, and the router is reached through it.
                    alice.root->router().go(wide ? QStringLiteral("/c/%1").arg(direct) : QStringLiteral("/"));
                    QCoreApplication::processEvents();
                    const QString file = QStringLiteral("screenshots/shell/%1_%2_%3_%4.png")
                                             .arg(name, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                    // EXPECT rather than ASSERT, so that one bad layout doesn't keep the remaining
                    // pictures from being taken.
                    EXPECT_TRUE(cleanLayout(alice.window.get(), file));
                }
            }
        }
    };
    eachLanguageBrightnessAndWidth(QStringLiteral("home"));
    // More chats, scrolled: the header shrinks and the list passes under it
    // and under the glass tab bar.
    for (int i = 0; i < 12; ++i) {
        // The group is created straight in the service, so both clients sync to learn of it, Carol
        // before she sends her message into it.
        const qint64 id = service.conversations().create(QStringLiteral("group"), {alice.userId, carol.userId},
                                                         QStringLiteral("Groupe %1").arg(i + 1));
        runTask(alice.state->sync());
        runTask(carol.state->sync());
        runTask(carol.state->sendText(id, QStringLiteral("Message %1 du groupe").arg(i + 1)));
    }
    runTask(alice.state->setLocale(QStringLiteral("en")));
    for (const bool dark : {false, true}) {
        alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        alice.openWindow({420, 800});
        alice.root->router().go(QStringLiteral("/"));
        QCoreApplication::processEvents();
        auto *pane = alice.window->findChild<ConversationListPane *>();
        ASSERT_NE(pane, nullptr);
        // A scroll bar clamps its value to its range, so the rows have to be in before it is set
        // to 150; with a short list it would stop earlier and the header would not be pictured
        // scrolled.
        ASSERT_TRUE(waitUntil([&] { return pane->model()->rowCount() > 12; }));
        pane->list()->verticalScrollBar()->setValue(150);
        QCoreApplication::processEvents();
        EXPECT_TRUE(cleanLayout(alice.window.get(), QStringLiteral("screenshots/shell/scrolled_en_%1.png")
                                                  .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }

    // The archived screen and a search, in English.
    runTask(alice.state->setLocale(QStringLiteral("en")));
    alice.state->setThemeMode(ThemeMode::light);
    alice.openWindow({420, 800});
    alice.root->router().go(QStringLiteral("/archived"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(cleanLayout(alice.window.get(), QStringLiteral("screenshots/shell/archived_en.png")));
    alice.root->router().go(QStringLiteral("/"));
    // The word stands in Carol's message to the sailing group and in no chat title. It is written
    // straight into the state, hence the refreshUi() after it, and the window is then opened anew
    // with the search in place.
    alice.state->chatSearch = QStringLiteral("régate");
    alice.state->refreshUi();
    alice.openWindow({420, 800});
    QCoreApplication::processEvents();
    EXPECT_TRUE(cleanLayout(alice.window.get(), QStringLiteral("screenshots/shell/search_en.png")));
    // The next block looks up the row of the direct chat, which a search left in place could hide.
    alice.state->chatSearch.clear();

    // The context sheet of the direct chat, with its lock and block entries.
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            alice.openWindow({420, 800});
            auto *pane = alice.window->findChild<ConversationListPane *>();
            ASSERT_NE(pane, nullptr);
            // visualRect() answers in the viewport's coordinates. That is why the event below goes
            // to the viewport and why the viewport, not the list, maps the point to the screen.
            const QRect box = pane->list()->visualRect(pane->model()->index(
                pane->model()->rowOf(QStringLiteral("chat-%1").arg(direct))));
            QContextMenuEvent menu(QContextMenuEvent::Mouse, box.center(), pane->list()->viewport()->mapToGlobal(box.center()));
            QCoreApplication::sendEvent(pane->list()->viewport(), &menu);
            // find() reports the entry as soon as it is visible, which can be while the sheet is
            // still moving; the fixed wait after it covers the rest.
            ASSERT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("context-block")) != nullptr; }));
            QTest::qWait(400);  // the sheet slides in
            const QString name = QStringLiteral("screenshots/shell/sheet_%1_%2.png")
                                     .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(cleanLayout(alice.window.get(), name));
        }
    }

    // The gate of the locked chats, narrow in light and wide in dark.
    alice.state->_onEvent(QStringLiteral("locks"), Json{{"conversation_ids", Json::array({quiet})}});
    for (const bool dark : {false, true}) {
        alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        alice.openWindow(dark ? QSize(1200, 800) : QSize(420, 800));
        alice.root->router().go(QStringLiteral("/locked"));
        QCoreApplication::processEvents();
        // Checked before the picture, as cleanLayout could just as well accept another screen that
        // shows no gate.
        ASSERT_NE(alice.find(QStringLiteral("gate-unlock")), nullptr);
        const QString name = QStringLiteral("screenshots/shell/locked_gate_en_%1.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(cleanLayout(alice.window.get(), name));
    }

    // The connection banner while the realtime channel is down (it stays down:
    // the next attempt waits for the test's clock).
    service.realtime().dropConnections(alice.userId);
    // The service drops the connection on its side and the client notices later. The windows are
    // opened only after that, so that the first picture already has the banner.
    ASSERT_TRUE(waitUntil([&] { return !alice.state->realtimeConnected(); }));
    eachLanguageBrightnessAndWidth(QStringLiteral("reconnecting"));
    // Looks in the last window the loops opened, the wide dark Italian one.
    ASSERT_NE(alice.find(QStringLiteral("connection-banner")), nullptr);
}
