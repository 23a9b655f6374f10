#include "build_paths.h"
#include "chat_screen_window.h"
#include "layout_check.h"

#include <QDir>

namespace {

const QString shotFolder = screenshotFolder(QStringLiteral("chat_screen"));

}  // namespace

// The whole conversation screen in the four languages, light and dark, narrow
// and wide, with long texts, emoji, links, right-to-left text and every state
// of the ticks, saved under the build folder's "screenshots/chat_screen/" for review.
TEST_F(ChatScreenClients, ScreenshotsOfTheConversation) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const auto say = [&](ChatClient &who, const QString &text) { runTask(who.state->sendText(id, text)); };
    say(bob, QStringLiteral("Salut ! Tu as vu le programme du week-end ? Départ samedi à 7 h du port, retour dimanche "
                            "soir si le vent tient. Il faudra prévoir les cirés, la glacière et de quoi manger pour "
                            "six personnes, plus les gilets pour les enfants."));
    say(alice, QStringLiteral("🎉🎉🎉"));
    say(bob, QStringLiteral("Le détail est ici : https://example.org/regate/2026/programme"));
    say(bob, QStringLiteral("مرحبا! هل أنت مستعد للرحلة؟"));
    say(alice, QStringLiteral("Oui, j'apporte le pain 🥖 et le fromage 🧀"));
    ASSERT_TRUE(waitUntil([&] { return find(bob, id, QStringLiteral("Oui, j'apporte le pain 🥖 et le fromage 🧀")).has_value(); }));
    // Read by Bob up to here; the next one is only delivered, then one waits and one failed.
    openChat(bob, id);
    const qint64 lastRead = find(alice, id, QStringLiteral("Oui, j'apporte le pain 🥖 et le fromage 🧀"))->id;
    ASSERT_TRUE(waitUntil([&] {
        const auto peer = alice.state->conversations().at(id).member(bob.userId);
        return peer && peer->lastReadMessageId.value_or(0) >= lastRead;
    }));
    bob.window.reset();
    say(alice, QStringLiteral("À samedi !"));
    // Delivered to Bob's device, who has not read it.
    ASSERT_TRUE(waitUntil([&] { return find(bob, id, QStringLiteral("À samedi !")).has_value(); }));
    clock.advance(std::chrono::milliseconds(1500));
    const qint64 delivered = find(alice, id, QStringLiteral("À samedi !"))->id;
    ASSERT_TRUE(waitUntil([&] {
        const auto peer = alice.state->conversations().at(id).member(bob.userId);
        return peer && peer->lastDeliveredMessageId.value_or(0) >= delivered;
    }));
    const QString messages = QStringLiteral("/api/conversations/%1/messages").arg(id);
    service.failNext("POST", messages, ServiceResponse::json(503, Json{{"error", "unavailable"}}), -1);
    alice.state->detach(alice.state->sendText(id, QStringLiteral("Je n'arrive pas à envoyer celui-ci")), "shot: ");
    ASSERT_TRUE(waitUntil([&] {
        const auto failed = find(alice, id, QStringLiteral("Je n'arrive pas à envoyer celui-ci"));
        return failed && failed->sendState == SendState::failed;
    }));
    service.clearFaults();
    // A message still on its way (the service holds its answer, not its event, so it is added unsent).
    alice.state->_addPending(id, QStringLiteral("text"), QStringLiteral("Et celui-ci part encore…"));

    QDir().mkpath(shotFolder);
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                alice.window.reset();
                ChatView *view = openChat(alice, id, wide ? QSize(1200, 800) : QSize(420, 800));
                ASSERT_NE(view, nullptr);
                if (!wide)
                    view->composer()->startReply(*find(alice, id, QStringLiteral("مرحبا! هل أنت مستعد للرحلة؟")));
                QTest::qWait(50);
                const QString name = QStringLiteral("%1/chat_%2_%3_%4.png")
                                         .arg(shotFolder, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                EXPECT_TRUE(cleanLayout(alice.window.get(), name));
            }
        }
    }

    // A group with disappearing messages over a colour wallpaper while Bob types, wide, in French and English.
    ChatClient &carol = signIn(QStringLiteral("carol"));
    const qint64 group = service.conversations().create(QStringLiteral("group"), {alice.userId, bob.userId, carol.userId},
                                                        QStringLiteral("Équipe Voile"));
    service.conversations().at(group).ephemeralSeconds = 86400;
    for (ChatClient *member : {&alice, &bob, &carol})
        runTask(member->state->sync());
    runTask(carol.state->sendText(group, QStringLiteral("Qui apporte la carte marine ? 🗺️")));
    runTask(bob.state->sendText(group, QStringLiteral("Moi, et aussi le compas")));
    ASSERT_TRUE(waitUntil([&] { return find(alice, group, QStringLiteral("Moi, et aussi le compas")).has_value(); }));
    bob.state->sendTyping(group);
    ASSERT_TRUE(waitUntil([&] { return alice.state->typingKey(group).has_value(); }));
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        runTask(alice.state->setLocale(language));
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            alice.state->device().setWallpaper(dark ? QStringLiteral("color:plum") : QStringLiteral("color:sand"));
            alice.window.reset();
            ASSERT_NE(openChat(alice, group, {1200, 800}), nullptr);
            QTest::qWait(50);
            const QString name = QStringLiteral("%1/group_%2_%3_wide.png")
                                     .arg(shotFolder, language, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(cleanLayout(alice.window.get(), name));
        }
    }
    alice.state->device().setWallpaper(QString());

    // The search bar and a long draft with its counter, in English.
    runTask(alice.state->setLocale(QStringLiteral("en")));
    alice.state->setThemeMode(ThemeMode::light);
    alice.window.reset();
    ChatView *view = openChat(alice, id, {420, 800});
    ASSERT_NE(view, nullptr);
    view->composer()->field()->setProgramText(QStringLiteral("Une longue histoire. ").repeated(460));
    typeInto(view->composer()->field(), QStringLiteral("!"));
    view->startSearch();
    typeInto(alice.find(QStringLiteral("chat-search-field")), QStringLiteral("samedi"));
    // The field grows to its full height, and the screen makes room for it, on later turns of the event loop.
    const QWidget *field = view->composer()->field();
    const QWidget *pill = alice.find(QStringLiteral("composer-pill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(waitUntil([&] {
        return pill->rect().contains(QRect(field->mapTo(pill, QPoint(0, 0)), field->size())) &&
               alice.window->rect().contains(QRect(pill->mapTo(alice.window.get(), QPoint(0, 0)), pill->size()));
    }));
    EXPECT_TRUE(cleanLayout(alice.window.get(), shotFolder + QStringLiteral("/search_and_counter_en.png")));
}
