/*
 * Walks one signed-in client through five help scenes and saves a picture of each in every
 * combination of language, theme and width. For each language a conversation is placed in the
 * client's state first, and the theme and width loops inside then reuse it. Each scene is reached
 * through the router or by clicking, awaited by its object name and handed to the layout check,
 * which both judges the window and receives the file name. That makes 4 * 2 * 2 * 5 = 80 pictures.
 */
#include "chat_window.h"
#include "flush_events.h"
#include "layout_check.h"
#include "report_routes.h"

#include "screens/help/assistant_view.h"
#include "screens/settings/settings_screen.h"
#include "state/assistant_turn.h"
#include "state/help_article.h"

#include <QAbstractButton>
#include <QDir>

// The help screen, an article, the contact form, the assistant's tip and the
// assistant in the four languages, light and dark, narrow and wide, saved
// under "screenshots/help/" for review; the layout check passes on each.
TEST_F(ChatClients, HelpScreenshots) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    // The assistant is available but not yet allowed, so the screens are shown as they are before
    // the consent.
    service.user(alice.userId)["assistant"] = Json{{"available", true}, {"allowed", false}};
    runTask(alice.state->refreshMe());
    runTask(alice.state->refreshAssistant());
    QDir().mkpath(QStringLiteral("screenshots/help"));

    // The name is made of scene, language, theme and width, as in help_de_dark_wide.png, so no
    // picture replaces another of the same run.
    const auto save = [&](const QString &scene, const QString &language, bool dark, bool wide) {
        flushEvents();
        const QString file = QStringLiteral("screenshots/help/%1_%2_%3_%4.png")
                                 .arg(scene, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
        EXPECT_TRUE(cleanLayout(alice.window.get(), file)) << file.toStdString();
    };
    // Goes through the settings each time, which also brings the list of articles back after one
    // of them was opened.
    const auto openHelp = [&] {
        alice.root->router().go(QStringLiteral("/settings"));
        EXPECT_TRUE(waitUntil([&] { return alice.find<SettingsScreen>(QStringLiteral("settings-screen")) != nullptr; }));
        alice.find<SettingsScreen>(QStringLiteral("settings-screen"))->openEntry(QStringLiteral("help"));
        EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("help-screen")) != nullptr; }));
    };
    const auto tap = [&](const QString &key) {
        EXPECT_TRUE(waitUntil([&] { return alice.find<QAbstractButton>(key) != nullptr; })) << key.toStdString();
        alice.find<QAbstractButton>(key)->click();
    };

    for (const QString &language :
         {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        // The language is set before the turns are made, because a turn stores finished text that
        // a later change would not translate.
        runTask(alice.state->setLocale(language));
        // A conversation with each kind of turn.
        alice.state->clearAssistant();
        for (const HelpArticle &article : HelpArticle::all())
            if (article.id == u"lock_chat") {
                // A local answer, with question, text and links taken from a help article in the
                // current language.
                AssistantTurn local;
                local.question = article.title(language);
                local.answer = article.body(language);
                local.topic = article.id;
                local.links = article.links;
                local.local = true;
                alice.state->addAssistantTurn(local);
            }
        // An answered question with a topic and one link, but no answer text.
        AssistantTurn answered;
        answered.question = QStringLiteral("?");
        answered.topic = QStringLiteral("other");
        answered.links = {QStringLiteral("help")};
        alice.state->addAssistantTurn(answered);
        // A message refused for holding a secret: it carries the error and no question.
        AssistantTurn refused;
        refused.error = QStringLiteral("secret");
        alice.state->addAssistantTurn(refused);
        AssistantTurn failed;
        failed.question = QStringLiteral("…");
        failed.error = QStringLiteral("assistant_daily_limit");
        alice.state->addAssistantTurn(failed);
        for (const bool dark : {false, true}) {
            alice.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                // The window is opened anew for each width, so all five scenes below are laid out
                // at that size from the start.
                alice.openWindow(wide ? QSize(1200, 800) : QSize(420, 800));
                openHelp();
                EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("help-article-password")) != nullptr; }));
                save(QStringLiteral("help"), language, dark, wide);
                tap(QStringLiteral("help-article-password"));
                EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("help-article")) != nullptr; }));
                save(QStringLiteral("article"), language, dark, wide);
                openHelp();
                tap(QStringLiteral("help-team"));
                EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("contact-page")) != nullptr; }));
                save(QStringLiteral("contact"), language, dark, wide);
                // Opening the assistant at the end of a round uses the tip up, so it has to be set
                // again in every round.
                alice.prefs->setInt(QStringLiteral("assistant_tip"), alice.userId);
                alice.root->router().go(QStringLiteral("/"));
                // The preference was written past the state; without this call the window would
                // not know that the tip is due.
                alice.state->refreshUi();
                EXPECT_TRUE(waitUntil([&] { return alice.find(QStringLiteral("assistant-tip")) != nullptr; }));
                save(QStringLiteral("tip"), language, dark, wide);
                alice.root->router().go(QStringLiteral("/assistant"));
                EXPECT_TRUE(waitUntil([&] { return alice.find<AssistantView>(QStringLiteral("assistant-view")) != nullptr; }));
                save(QStringLiteral("assistant"), language, dark, wide);
            }
        }
    }
}
