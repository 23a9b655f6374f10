// The help, its links, the assistant and the contact form in a real window
// against the loopback service.
#include "chat_window.h"
#include "flush_events.h"
#include "report_routes.h"

#include "l10n/l10n.h"
#include "screens/help/assistant_parts.h"
#include "screens/help/assistant_view.h"
#include "screens/help/contact_team_page.h"
#include "screens/help/help_links.h"
#include "screens/help/help_text.h"
#include "screens/settings/settings_screen.h"
#include "state/assistant_turn.h"
#include "widgets/settings_stack.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Shared base for the help tests: one signed-in client, a switch for the assistant on the service
// side, the way to the help screen and a probe for help links. The derived fixtures add helpers
// for the assistant view and the contact form on top of it.
class Help : public ChatClients {
protected:
    // Signs alice in and opens her window on the first call; later calls return the same client. A
    // test that never calls it, directly or through another helper, has no client and no window.
    ChatClient &alice() {
        if (clients.empty()) {
            ChatClient &client = signIn(QStringLiteral("alice"));
            // The window has to be open before a test looks for widgets, so it is opened together
            // with the sign-in, at a narrow size.
            client.openWindow(QSize(420, 800));
        }
        return clients.front();
    }

    // Writes the assistant entry of the account on the service, then has the client read it again.
    // The assistant is available either way; the flag sets only whether the person has consented
    // to it.
    void allowAssistant(bool allowed) {
        ChatClient &client = alice();
        service.user(client.userId)["assistant"] = Json{{"available", true}, {"allowed", allowed}};
        // Both refreshes run to their end here, so a test can check the client's state or open a
        // screen right after the call without waiting.
        runTask(client.state->refreshMe());
        runTask(client.state->refreshAssistant());
    }

    // The help screen, opened from the settings as a person does.
    QWidget *openHelpScreen() {
        ChatClient &client = alice();
        client.root->router().go(QStringLiteral("/settings"));
        EXPECT_TRUE(waitUntil([&] { return client.find<SettingsScreen>(QStringLiteral("settings-screen")) != nullptr; }));
        // The entry can be opened only once the settings screen has been built, hence the wait
        // above; going to the route does not promise the widget at once.
        client.find<SettingsScreen>(QStringLiteral("settings-screen"))->openEntry(QStringLiteral("help"));
        // Expectations record a failure but do not leave the function, so the result can still be
        // null; some callers assert on it before going on.
        EXPECT_TRUE(waitUntil([&] { return client.find(QStringLiteral("help-screen")) != nullptr; }));
        flushEvents();
        return client.find(QStringLiteral("help-screen"));
    }

    // What following a link from the help screen did: the class of the page
    // it pushed, of the full-window page it showed, "confirm" for the
    // sensitive-action confirmation, or the route it went to.
    QString follow(const QString &id) {
        // Each call starts from a freshly opened help screen. The path, the overlay depth and the
        // current stack page are taken before the link is followed, since the outcome is read from
        // what differs afterwards.
        QWidget *help = openHelpScreen();
        SettingsStack *stack = SettingsStack::nearest(help);
        const QString before = alice().root->router().currentPath();
        toolkit::OverlayHost *host = toolkit::OverlayHost::of(help);
        const int depth = host->depth();
        // The task is started without waiting for its end: a link that asks for confirmation
        // leaves a dialog open, and it is the code below that closes it.
        runDetachedTask(openHelpLink(help, *alice().state, id));
        flushEvents();
        QString outcome;
        QDialog *dialog = alice().window->findChild<QDialog *>();
        // Visibility is stored before the dialog is rejected; asking afterwards would find it
        // hidden and lose the "confirm" outcome.
        const bool asked = dialog && dialog->isVisible();
        if (asked)
            dialog->reject();
        // The order of the cases decides the answer when several things changed: a new route wins,
        // then a confirmation, then an overlay, then a page pushed on the settings stack. If
        // nothing changed, the outcome stays empty, which is what the table expects for
        // no_such_link.
        if (alice().root->router().currentPath() != before) {
            outcome = alice().root->router().currentPath();
        } else if (asked) {
            outcome = QStringLiteral("confirm");
        } else if (host->depth() > depth) {
            outcome = QString::fromLatin1(host->topContent()->metaObject()->className());
            // An overlay may hold a settings stack of its own; the page inside it is the wanted
            // name, not the class of the stack.
            if (auto *inner = qobject_cast<SettingsStack *>(host->topContent()))
                outcome = QString::fromLatin1(inner->currentWidget()->metaObject()->className());
        } else if (stack && stack->currentWidget() != help) {
            outcome = QString::fromLatin1(stack->currentWidget()->metaObject()->className());
        }
        // Removes the overlays left open so that the next link starts without them. The loop also
        // ends when dismissTop() returns false, so an overlay that refuses to close cannot hang
        // the test.
        while (host->depth() > 0 && host->dismissTop()) {
        }
        flushEvents();
        return outcome;
    }

    static void runDetachedTask(QCoro::Task<> task) {
        // The inner task is a by-value parameter, so it lives in the coroutine's own frame until
        // it has finished. The lambda captures nothing, which matters because the closure itself
        // is gone as soon as this statement ends.
        [](QCoro::Task<> inner) -> QCoro::Task<> { co_await std::move(inner); }(std::move(task));
    }
};

// Every help link leads where its table says, from the help screen inside
// the settings; an id outside the table does nothing.
TEST_F(Help, EveryLinkOpensItsTarget) {
    allowAssistant(true);
    // Left the link id, right the outcome that follow() must report: a class name for a page, a
    // path for a route, "confirm" for a dialog. swipe and permissions do open their pages here
    // although helpLinkAvailable() refuses them below, so hiding them is up to whoever shows the
    // links.
    const std::pair<const char *, const char *> table[] = {
        {"password", "confirm"},
        {"passkeys", "PasskeysPage"},
        {"two_factor", "TwoFactorScreen"},
        {"devices", "DevicesPage"},
        {"security_settings", "SecuritySettingsPage"},
        {"qr_code", "ContactQrPage"},
        {"export", "ExportPage"},
        {"data_used", "DataUsagePage"},
        {"e2ee", "E2EEScreen"},
        {"profile", "ProfileSettingsPage"},
        {"email", "confirm"},
        {"app_lock", "AppLockPage"},
        {"secret_code", "SecretCodePage"},
        {"blocked", "BlockedUsersPage"},
        {"privacy_settings", "PrivacySettingsPage"},
        {"chats_settings", "ChatsSettingsPage"},
        {"calls_settings", "CallSettingsPage"},
        {"notifications", "NotificationSettingsPage"},
        {"appearance", "AppearanceSettingsPage"},
        {"swipe", "SwipeSettingsPage"},
        {"storage", "StorageSettingsPage"},
        {"permissions", "PermissionsPage"},
        {"delete_account", "confirm"},
        {"contacts", "/contacts"},
        {"add_contact", "/contacts/add"},
        {"new_group", "/new-group"},
        {"locked", "/locked"},
        {"archived", "/archived"},
        {"assistant", "AssistantInfoPage"},
        {"help", "HelpScreen"},
        {"team", "ContactTeamPage"},
        {"privacy", "LegalPage"},
        {"terms", "LegalPage"},
        {"about", "AboutPage"},
        {"no_such_link", ""},
    };
    int known = 0;
    for (const auto &[id, expected] : table) {
        const QString link = QString::fromLatin1(id);
        // Adds one for each id that counts as a help link, whether or not it is available on this
        // platform.
        known += isHelpLink(link);
        EXPECT_EQ(follow(link), QString::fromLatin1(expected)) << id;
    }
    // The table has 35 rows and no_such_link is the one that must not count. A row added for a new
    // link raises this number too.
    EXPECT_EQ(known, 34);
    // Never shown: the facilities of other platforms and ids outside the table.
    for (const char *id : {"swipe", "permissions", "no_such_link"})
        EXPECT_FALSE(helpLinkAvailable(*alice().state, QString::fromLatin1(id))) << id;
}


// Types as a keyboard does, one key event a character.
void type(QWidget *field, const QString &text) {
    // The events go straight to the field, and sendEvent() returns after they are handled, so the
    // text is in place when this function ends. Text is added to what the field already holds;
    // clear it first where that matters.
    field->setFocus();
    for (const QChar c : text) {
        // The key code is 0 and the character travels as the event's text, so a handler that
        // compares key codes, as for Enter, does not react to it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

// Enter does carry a real key code, and the modifiers let a test tell a plain Enter, which sends,
// from Shift+Enter, which does not.
void pressEnter(QWidget *field, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, modifiers, QStringLiteral("\r"));
    QCoreApplication::sendEvent(field, &press);
}

class Assistant : public Help {
protected:
    // Opens the assistant by its route and returns once the view exists. The input field may still
    // be disabled then, which is why the tests that type wait for it separately.
    AssistantView *open() {
        ChatClient &client = alice();
        client.root->router().go(QStringLiteral("/assistant"));
        EXPECT_TRUE(waitUntil([&] { return client.find<AssistantView>(QStringLiteral("assistant-view")) != nullptr; }));
        return client.find<AssistantView>(QStringLiteral("assistant-view"));
    }
    // Looked up again on each call and null while no such field exists, so conditions test the
    // pointer before they ask whether it is enabled.
    QPlainTextEdit *field() { return alice().find<QPlainTextEdit>(QStringLiteral("assistant-field")); }
    // Refers to the list inside the client's state, so each call sees the turns as they are now.
    const QList<AssistantTurn> &turns() { return alice().state->assistantTurns(); }

    // The service's side of the conversation: it holds the answer to give and records the
    // questions and ratings that arrive, so a test can prove that something was not sent.
    SupportDesk &desk = supportDesk(service);
};

TEST_F(Assistant, AQuestionIsAnsweredAndRatedOnce) {
    allowAssistant(true);
    // The links mix two usable ids with swipe, which is not available here, and a number that is
    // no id at all. The answer must still arrive and show the usable ones.
    desk.assistantAnswer = Json{{"answer", "1. Open {x}\nSee api.velmora.app/status."}, {"topic", "password"},
                                {"links", Json::array({"password", "swipe", "team", 7})}};
    open();
    // A disabled Qt widget drops key events, so anything typed before the field is enabled would
    // be lost.
    ASSERT_TRUE(waitUntil([&] { return field() && field()->isEnabled(); }));
    // Enter on a blank field does nothing.
    type(field(), QStringLiteral("   "));
    // The field now holds three spaces; sending must not create a turn from them.
    pressEnter(field());
    EXPECT_TRUE(turns().isEmpty());
    field()->clear();
    type(field(), QStringLiteral("How do I change my password?"));
    // Shift+Enter is a line break, not a send.
    pressEnter(field(), Qt::ShiftModifier);
    EXPECT_TRUE(turns().isEmpty());
    pressEnter(field());
    // A turn in the list does not prove that the answer came; the topic comes with the answer, so
    // the wait ends on that.
    ASSERT_TRUE(waitUntil([&] { return !turns().isEmpty() && !turns().last().topic.isEmpty(); }));
    EXPECT_EQ(desk.assistantQuestions.at(0).value("question", ""), "How do I change my password?");
    // A question that went out leaves the field empty, unlike one stopped by a failed consent,
    // which stays for another try.
    EXPECT_TRUE(field()->toPlainText().isEmpty());
    flushEvents();
    // The links shown are the available ones, in order; the rating row stands below.
    EXPECT_NE(alice().find(QStringLiteral("help-link-password")), nullptr);
    EXPECT_NE(alice().find(QStringLiteral("help-link-team")), nullptr);
    EXPECT_EQ(alice().find(QStringLiteral("help-link-swipe")), nullptr);
    ASSERT_NE(alice().find<QAbstractButton>(QStringLiteral("assistant_useful")), nullptr);
    alice().find<QAbstractButton>(QStringLiteral("assistant_useful"))->click();
    // The rating shows in the client's state first and is then awaited on the service, where
    // exactly one must arrive.
    ASSERT_TRUE(waitUntil([&] { return turns().last().rated == u"useful"; }));
    flushEvents();
    // Once rated, the opposite button is gone too, so the same answer cannot be rated a second
    // time.
    EXPECT_EQ(alice().find(QStringLiteral("assistant_not_useful")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return desk.ratings.size() == 1; }));
}

TEST_F(Assistant, TheFirstQuestionGivesTheConsentAndAFailedConsentAsksNothing) {
    allowAssistant(false);
    open();
    ASSERT_TRUE(waitUntil([&] { return field() && field()->isEnabled(); }));
    EXPECT_NE(alice().find(QStringLiteral("assistant-consent")), nullptr);
    // Makes the next consent request fail once; the second Enter further down meets the normal
    // answer again.
    service.failNext("PUT", QStringLiteral("/api/me/assistant"), ServiceResponse::json(500, Json{{"error", "internal"}}));
    type(field(), QStringLiteral("Where are my chats?"));
    pressEnter(field());
    flushEvents();
    // Sending goes through the consent first. The request is awaited before the button, as an
    // enabled button alone could also mean that sending has not begun.
    ASSERT_TRUE(waitUntil([&] { return service.requestsTo(QStringLiteral("/api/me/assistant")).size() == 1; }));
    // The consent has failed once the send button is back.
    ASSERT_TRUE(waitUntil([&] { return alice().find<QAbstractButton>(QStringLiteral("assistant-send"))->isEnabled(); }));
    // Without a stored consent the question must not leave the client. The text stays in the field
    // and the consent stays off, so nothing has to be typed again.
    EXPECT_TRUE(desk.assistantQuestions.empty());
    EXPECT_EQ(field()->toPlainText(), u"Where are my chats?");
    EXPECT_FALSE(alice().state->assistantAllowed());

    // The text is still there, so Enter alone repeats both steps: this time the consent is stored
    // and the question follows.
    pressEnter(field());
    ASSERT_TRUE(waitUntil([&] { return desk.assistantQuestions.size() == 1; }));
    EXPECT_TRUE(alice().state->assistantAllowed());
    ASSERT_TRUE(waitUntil([&] { return alice().find(QStringLiteral("assistant-consent")) == nullptr; }));
}

TEST_F(Assistant, AMessageHoldingASecretIsRefusedOnTheDevice) {
    allowAssistant(true);
    open();
    ASSERT_TRUE(waitUntil([&] { return field() && field()->isEnabled(); }));
    // Two shapes of secret: six digits split by a space, and eight groups of four letters or
    // digits, 32 characters in all.
    for (const QString &secret : {QStringLiteral("my code is 123 456"),
                                  QStringLiteral("ABCD EFGH IJKL MNOP QRST UVWX YZAB CDE7")}) {
        type(field(), secret);
        pressEnter(field());
        flushEvents();
        // The field is emptied although nothing was sent, so the secret does not stay on the
        // screen.
        EXPECT_TRUE(field()->toPlainText().isEmpty());
        ASSERT_FALSE(turns().isEmpty());
        // The refused message still leaves a turn, which carries the error only. Neither its
        // question nor the "q" of its JSON form may hold the typed text.
        EXPECT_EQ(turns().last().error, u"secret");
        EXPECT_TRUE(turns().last().question.isEmpty());
        EXPECT_EQ(turns().last().toJson().at("q"), "");
    }
    EXPECT_NE(alice().find(QStringLiteral("assistant-secret")), nullptr);
    const std::vector<ServiceRequest> requests = service.requestsTo(QStringLiteral("/api/assistant"));
    // Only POST counts here, because the same path may also be requested in other ways without any
    // question being sent.
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const ServiceRequest &r) { return r.method == "POST"; }));
    EXPECT_TRUE(desk.assistantQuestions.empty());
}

TEST_F(Assistant, AFailedQuestionShowsItsErrorWithTheWaysToHelp) {
    allowAssistant(true);
    open();
    ASSERT_TRUE(waitUntil([&] { return field() && field()->isEnabled(); }));
    // The service refuses the next question with its daily-limit code; the turn must keep that
    // code as its error.
    service.failNext("POST", QStringLiteral("/api/assistant"),
                     ServiceResponse::json(429, Json{{"error", "assistant_daily_limit"}}));
    type(field(), QStringLiteral("Again?"));
    pressEnter(field());
    ASSERT_TRUE(waitUntil([&] { return !turns().isEmpty() && turns().last().error; }));
    EXPECT_EQ(turns().last().error, u"assistant_daily_limit");
    flushEvents();
    // A failed turn offers the help and the contact form instead of an answer, and there is
    // nothing to rate.
    EXPECT_NE(alice().find(QStringLiteral("help-link-help")), nullptr);
    EXPECT_NE(alice().find(QStringLiteral("help-link-team")), nullptr);
    EXPECT_EQ(alice().find(QStringLiteral("assistant_useful")), nullptr);
    // A known code is turned into the text named "err_" plus the code. An unknown one such as
    // no_such_code falls back to the text for an unavailable assistant, so a raw code does not
    // reach the person.
    EXPECT_EQ(assistantErrorText(QStringLiteral("en"), QStringLiteral("assistant_daily_limit")),
              l10n::trLang(QStringLiteral("en"), QStringLiteral("err_assistant_daily_limit")));
    EXPECT_EQ(assistantErrorText(QStringLiteral("de"), QStringLiteral("no_such_code")),
              l10n::trLang(QStringLiteral("de"), QStringLiteral("err_assistant_unavailable")));
}

TEST_F(Assistant, SuggestionsAnswerLocallyWhileOffline) {
    allowAssistant(true);
    desk.assistantOnline = false;
    // allowAssistant() has already read the state while the desk was online, so the client has to
    // read it again to notice the change.
    runTask(alice().state->refreshAssistant());
    open();
    flushEvents();
    ASSERT_NE(field(), nullptr);
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_EQ(field()->placeholderText(), l10n::trLang(alice().state->locale(), QStringLiteral("assistant_away")));
    // With no turn yet there is nothing to clear, so the button is absent; it is looked for again
    // once a turn exists.
    EXPECT_EQ(alice().find(QStringLiteral("assistant-clear")), nullptr);
    for (const QString &id : AssistantView::kSuggestions)
        EXPECT_NE(alice().find(QStringLiteral("assistant-suggest-") + id), nullptr) << id.toStdString();
    // A suggestion works although the field is disabled, because its answer does not come from the
    // service.
    alice().find<QAbstractButton>(QStringLiteral("assistant-suggest-password"))->click();
    flushEvents();
    ASSERT_EQ(turns().size(), 1);
    // The turn is marked local, names the suggestion as its topic and offers no rating; the desk
    // has seen no question.
    EXPECT_TRUE(turns()[0].local);
    EXPECT_EQ(turns()[0].topic, u"password");
    EXPECT_EQ(alice().find(QStringLiteral("assistant_useful")), nullptr);
    EXPECT_TRUE(desk.assistantQuestions.empty());
    // With a turn, the clear button shows and empties the conversation once confirmed.
    ASSERT_NE(alice().find<QAbstractButton>(QStringLiteral("assistant-clear")), nullptr);
    alice().find<QAbstractButton>(QStringLiteral("assistant-clear"))->click();
    ASSERT_TRUE(waitUntil([&] { return alice().find<QAbstractButton>(QStringLiteral("confirm-ok")) != nullptr; }));
    alice().find<QAbstractButton>(QStringLiteral("confirm-ok"))->click();
    ASSERT_TRUE(waitUntil([&] { return turns().isEmpty(); }));
}

// The tip of a new account stands above the conversations until the
// assistant is opened or the tip is closed.
TEST_F(Assistant, TheTipLeadsToTheAssistantAndEndsThere) {
    allowAssistant(true);
    ChatClient &client = alice();
    // Lets pending changes settle before looking, so that the answer reflects the current state;
    // null means that no tip is shown.
    const auto tip = [&] {
        flushEvents();
        return client.find<QAbstractButton>(QStringLiteral("assistant-tip"));
    };
    client.root->router().go(QStringLiteral("/"));
    // Without the stored preference there is no tip, even though the assistant is available and
    // allowed.
    EXPECT_EQ(tip(), nullptr);
    // The preference holds the id of the account the tip is meant for. It is written past the
    // state, so refreshUi() is needed for the window to take notice.
    client.prefs->setInt(QStringLiteral("assistant_tip"), client.userId);
    client.state->refreshUi();
    ASSERT_TRUE(waitUntil([&] { return tip() != nullptr; }));
    tip()->click();
    ASSERT_TRUE(waitUntil([&] { return client.find<AssistantView>(QStringLiteral("assistant-view")) != nullptr; }));
    // Opening the assistant ends the tip in the state as well, not just on the screen that was
    // left.
    ASSERT_TRUE(waitUntil([&] { return !client.state->assistantTip(); }));

    // The first half has used the tip up, so it is set again to try the other way of ending it,
    // the close button.
    client.prefs->setInt(QStringLiteral("assistant_tip"), client.userId);
    client.root->router().go(QStringLiteral("/"));
    client.state->refreshUi();
    ASSERT_TRUE(waitUntil([&] { return tip() != nullptr; }));
    client.find<QAbstractButton>(QStringLiteral("assistant-tip-close"))->click();
    ASSERT_TRUE(waitUntil([&] { return tip() == nullptr; }));
    EXPECT_FALSE(client.state->assistantTip());
}

TEST(AssistantDotsCycle, EachDotLightsAThirdOfACycleAfterItsNeighbour) {
    // Dot n is at full opacity when the phase reaches n/3, so the three light up one after the
    // other at 0, 1/3 and 2/3 of a cycle.
    EXPECT_DOUBLE_EQ(AssistantDots::opacity(0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(AssistantDots::opacity(1, 1.0 / 3), 1.0);
    EXPECT_DOUBLE_EQ(AssistantDots::opacity(2, 2.0 / 3), 1.0);
    // Half a cycle after its peak, dot 0 has lost half of the range between 1.0 and 0.35: 0.35 +
    // 0.65 * 0.5 = 0.675.
    EXPECT_NEAR(AssistantDots::opacity(0, 0.5), 0.35 + 0.65 * 0.5, 1e-9);
    // At phase 0, dot 1 is two thirds of a cycle past its previous peak, so one third of the range
    // is left, about 0.567. This checks that the phase wraps round instead of going negative.
    EXPECT_NEAR(AssistantDots::opacity(1, 0.0), 0.35 + 0.65 * (1.0 / 3), 1e-9);
}

class HelpScreens : public Help {};

TEST_F(HelpScreens, SearchFindsArticlesAndMovesTheHelpCardBelow) {
    allowAssistant(true);
    QWidget *help = openHelpScreen();
    ASSERT_NE(help, nullptr);
    for (const char *key : {"help-article-password", "help-article-assistant", "help-allow"})
        EXPECT_TRUE(waitUntil([&] { return alice().find(QString::fromLatin1(key)) != nullptr; })) << key;
    auto *search = alice().find<QLineEdit>(QStringLiteral("help-search"));
    // The query keeps the matching article and drops the one on archiving; the notice for no
    // results must not appear beside a match.
    type(search, QStringLiteral("password"));
    flushEvents();
    EXPECT_NE(alice().find(QStringLiteral("help-article-password")), nullptr);
    EXPECT_EQ(alice().find(QStringLiteral("help-article-archive")), nullptr);
    EXPECT_EQ(alice().find(QStringLiteral("help-none")), nullptr);
    // type() adds to the text, so without this the query would become "passwordzzzqqq".
    search->clear();
    type(search, QStringLiteral("zzzqqq"));
    flushEvents();
    EXPECT_NE(alice().find(QStringLiteral("help-none")), nullptr);
    // The way to the team stays within reach even when no article matches.
    EXPECT_NE(alice().find(QStringLiteral("help-team")), nullptr);

    // A query of 500 characters goes to the assistant whole; one of 501 does not.
    for (const int length : {500, 501}) {
        // The first round leaves the assistant on screen in place of the help, so the second one
        // has to open the help again.
        if (!alice().find(QStringLiteral("help-screen")))
            help = openHelpScreen();
        search = alice().find<QLineEdit>(QStringLiteral("help-search"));
        search->setText(QString(length, u'a'));
        flushEvents();
        alice().find<QAbstractButton>(QStringLiteral("help-assistant"))->click();
        ASSERT_TRUE(waitUntil([&] { return alice().find<AssistantView>(QStringLiteral("assistant-view")) != nullptr; }));
        flushEvents();
        // The longer query is not cut to 500 characters: the assistant opens with an empty field
        // instead.
        EXPECT_EQ(alice().find<QPlainTextEdit>(QStringLiteral("assistant-field"))->toPlainText().size(), length == 500 ? 500 : 0) << length;
    }
}

TEST_F(HelpScreens, WithoutTheAssistantItsArticleAndWaysAreHidden) {
    // allowAssistant() is not called here, so the account keeps its state from the sign-in,
    // without an assistant.
    QWidget *help = openHelpScreen();
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(alice().state->assistantAvailable());
    EXPECT_EQ(alice().find(QStringLiteral("help-article-assistant")), nullptr);
    EXPECT_EQ(alice().find(QStringLiteral("help-assistant")), nullptr);
    EXPECT_EQ(alice().find(QStringLiteral("help-allow")), nullptr);
    // Searching by name must not bring the hidden article back; the availability has to hold for
    // the search results too.
    type(alice().find<QLineEdit>(QStringLiteral("help-search")), QStringLiteral("assistant"));
    flushEvents();
    EXPECT_EQ(alice().find(QStringLiteral("help-article-assistant")), nullptr);
    EXPECT_FALSE(helpLinkAvailable(*alice().state, QStringLiteral("assistant")));
}

TEST_F(HelpScreens, WithdrawingTheConsentAsksFirstWhenThereAreTurns) {
    allowAssistant(true);
    AssistantTurn turn;
    turn.question = QStringLiteral("q");
    turn.topic = QStringLiteral("t");
    // The turn is put into the state directly, because the question here is only whether the
    // conversation is empty.
    alice().state->addAssistantTurn(turn);
    openHelpScreen();
    // The button is looked up anew for each use, since the screen may have been rebuilt after the
    // last click.
    auto allow = [&] {
        flushEvents();
        return alice().find<QAbstractButton>(QStringLiteral("help-allow"));
    };
    ASSERT_NE(allow(), nullptr);
    allow()->click();
    ASSERT_TRUE(waitUntil([&] { return alice().find<QAbstractButton>(QStringLiteral("confirm-cancel")) != nullptr; }));
    alice().find<QAbstractButton>(QStringLiteral("confirm-cancel"))->click();
    flushEvents();
    // Cancelling changes nothing: the consent and the single turn are both still there.
    EXPECT_TRUE(alice().state->assistantAllowed());
    EXPECT_EQ(alice().state->assistantTurns().size(), 1);
    allow()->click();
    ASSERT_TRUE(waitUntil([&] { return alice().find<QAbstractButton>(QStringLiteral("confirm-ok")) != nullptr; }));
    alice().find<QAbstractButton>(QStringLiteral("confirm-ok"))->click();
    ASSERT_TRUE(waitUntil([&] { return !alice().state->assistantAllowed(); }));
    // Withdrawing the consent also empties the conversation, which is what the confirmation stands
    // in front of.
    EXPECT_TRUE(alice().state->assistantTurns().isEmpty());
    // With an empty conversation, turning it back on asks nothing.
    allow()->click();
    // No confirmation is answered here; if one appeared, the consent would stay off and this wait
    // would run out.
    ASSERT_TRUE(waitUntil([&] { return alice().state->assistantAllowed(); }));
}

class ContactForm : public Help {
protected:
    // Reaches the form by the button on the help screen, as a person would, and returns null if it
    // did not appear.
    ContactTeamPage *openForm() {
        openHelpScreen();
        EXPECT_TRUE(waitUntil([&] { return alice().find<QAbstractButton>(QStringLiteral("help-team")) != nullptr; }));
        alice().find<QAbstractButton>(QStringLiteral("help-team"))->click();
        EXPECT_TRUE(waitUntil([&] { return alice().find<ContactTeamPage>(QStringLiteral("contact-page")) != nullptr; }));
        return alice().find<ContactTeamPage>(QStringLiteral("contact-page"));
    }
    // Null once the message has been sent, because the confirmation takes the place of the button.
    QAbstractButton *sendButton() { return alice().find<QAbstractButton>(QStringLiteral("contact-send")); }
    // Picks a subject by its id: the tile opens the choices, then the choice itself is clicked. A
    // failed assertion leaves only this helper, not the test that called it.
    void pick(const char *subject) {
        QWidget *tile = alice().find(QStringLiteral("contact-subject"));
        // Both clicks go to the middle of the widget in its own coordinates, as real mouse events,
        // so neither has to be a button class.
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        const QString key = QStringLiteral("contact-subject-") + QString::fromLatin1(subject);
        ASSERT_TRUE(waitUntil([&] { return alice().find(key) != nullptr; }));
        QWidget *choice = alice().find(key);
        QTest::mouseClick(choice, Qt::LeftButton, {}, choice->rect().center());
        flushEvents();
    }
    SupportDesk &desk = supportDesk(service);
};

TEST_F(ContactForm, SendsTheTrimmedMessageAndShowsTheReference) {
    ContactTeamPage *page = openForm();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(sendButton()->isEnabled());
    type(alice().find(QStringLiteral("contact-message")), QStringLiteral("   "));
    pick("keys");
    // A subject is chosen by now, so it is the message of spaces alone that keeps the button
    // disabled.
    EXPECT_FALSE(sendButton()->isEnabled());
    alice().find<QPlainTextEdit>(QStringLiteral("contact-message"))->setPlainText(QStringLiteral("\n\n  My keys are gone.  \n"));
    flushEvents();
    ASSERT_TRUE(sendButton()->isEnabled());
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->sent(); }));
    ASSERT_EQ(desk.supportMessages.size(), 1u);
    EXPECT_EQ(desk.supportMessages[0].value("subject", ""), "keys");
    // The line breaks and spaces around the message are removed before it is sent; the text
    // between them stays as written.
    EXPECT_EQ(desk.supportMessages[0].value("message", ""), "My keys are gone.");
    // The reference comes from the service's answer and has to reach both the page and the label
    // shown to the person.
    EXPECT_EQ(page->reference(), u"S-1");
    flushEvents();
    ASSERT_NE(alice().find<QLabel>(QStringLiteral("contact-reference")), nullptr);
    EXPECT_TRUE(alice().find<QLabel>(QStringLiteral("contact-reference"))->text().contains(u"S-1"));
    EXPECT_EQ(alice().find(QStringLiteral("contact-send")), nullptr);
}

// A service that files the message without a reference still received it:
// the confirmation shows, naming none, rather than the form as if nothing
// had been sent.
TEST_F(ContactForm, AnAnswerWithoutAReferenceStillConfirms) {
    ContactTeamPage *page = openForm();
    pick("other");
    alice().find<QPlainTextEdit>(QStringLiteral("contact-message"))->setPlainText(QStringLiteral("Hello"));
    flushEvents();
    // failNext() replaces the next answer whatever its status, so here it delivers a success that
    // lacks a reference.
    service.failNext("POST", QStringLiteral("/api/support"), ServiceResponse::json(200, Json{{"ok", true}}));
    sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->sent(); }));
    flushEvents();
    // Having been sent and having a reference are separate facts: sent() is true while the
    // reference is empty.
    EXPECT_TRUE(page->reference().isEmpty());
    EXPECT_NE(alice().find(QStringLiteral("contact-sent")), nullptr);
    EXPECT_EQ(alice().find(QStringLiteral("contact-reference")), nullptr);
}

TEST_F(ContactForm, AFailedSendKeepsTheFormAndItsContent) {
    ContactTeamPage *page = openForm();
    pick("technical");
    alice().find<QPlainTextEdit>(QStringLiteral("contact-message"))->setPlainText(QStringLiteral("Broken"));
    flushEvents();
    service.failNext("POST", QStringLiteral("/api/support"), ServiceResponse::json(500, Json{{"error", "internal"}}));
    sendButton()->click();
    // The request is awaited before the button, which was enabled before the click as well and
    // would otherwise prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(QStringLiteral("/api/support")).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return sendButton() && sendButton()->isEnabled(); }));
    EXPECT_FALSE(page->sent());
    EXPECT_EQ(alice().find<QPlainTextEdit>(QStringLiteral("contact-message"))->toPlainText(), u"Broken");
}

TEST_F(ContactForm, APrefilledMessageIsCutAndSubjectsFollowTheRestriction) {
    // Signs in first, since the page below takes the client's state.
    alice();
    auto *page = new ContactTeamPage(*alice().state, QStringLiteral("appeal"), QString(2500, u'x'));
    // The page has no parent widget, so the pointer deletes it at the end of the test.
    std::unique_ptr<QWidget> owner(page);
    // Text handed in by the caller obeys the limit of 2000 characters too: of the 2500 given here,
    // 500 are dropped.
    EXPECT_EQ(page->findChild<QPlainTextEdit *>(QStringLiteral("contact-message"))->toPlainText().size(), 2000);
    EXPECT_EQ(contactSubjects(false),
              (QStringList{QStringLiteral("account"), QStringLiteral("keys"), QStringLiteral("technical"), QStringLiteral("other")}));
    // Under a restriction the appeal is added in first place; without one it is not offered at
    // all.
    EXPECT_EQ(contactSubjects(true).size(), 5);
    EXPECT_EQ(contactSubjects(true).first(), u"appeal");
}

// A raw text and the lines expected from it, each a pair of step number and content. An empty
// number marks a plain line.
struct LineCase {
    const char *text;
    QList<HelpLine> lines;
};

TEST(HelpTextLines, StepsAreOneOrTwoDigitsAPointOrParenthesisAndSpace) {
    // A step number is written back with a point, so "12)" becomes "12.", and a tab counts as the
    // space after it. Three digits, a letter or a missing space leave the line whole. Blank lines
    // vanish and the rest are trimmed.
    const LineCase cases[] = {
        {"1. Open", {{QStringLiteral("1."), QStringLiteral("Open")}}},
        {"12) Then", {{QStringLiteral("12."), QStringLiteral("Then")}}},
        {"3.\tTab", {{QStringLiteral("3."), QStringLiteral("Tab")}}},
        {"123. No", {{QString(), QStringLiteral("123. No")}}},
        {"1.Open", {{QString(), QStringLiteral("1.Open")}}},
        {"a. No", {{QString(), QStringLiteral("a. No")}}},
        {"  One  \n\n \nTwo", {{QString(), QStringLiteral("One")}, {QString(), QStringLiteral("Two")}}},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(helpLines(QString::fromUtf8(c.text)), c.lines) << c.text;
}

TEST(HelpTextLinks, OnlyTheServiceHostAndItsTwoPagesAreLinks) {
    // Gives each link as its shown text, a bar and its path. A path that is set but empty is the
    // bare host, so such a link ends in the bar; a piece with no path is plain text and is
    // skipped.
    const auto links = [](const char *line) {
        QStringList found;
        for (const HelpPiece &piece : helpPieces(QString::fromUtf8(line)))
            if (piece.path)
                found << piece.text + u'|' + *piece.path;
        return found;
    };
    // The full stop that ends the sentence stays outside the link, so both spellings give the same
    // result.
    EXPECT_EQ(links("See api.velmora.app."), QStringList{QStringLiteral("api.velmora.app|")});
    EXPECT_EQ(links("See api.velmora.app"), QStringList{QStringLiteral("api.velmora.app|")});
    // Letter case does not matter for the match: the shown text stays as written, while the path
    // comes out in small letters.
    EXPECT_EQ(links("Go to https://API.velmora.app/Status now"), QStringList{QStringLiteral("https://API.velmora.app/Status|/status")});
    EXPECT_EQ(links("api.velmora.app/download, then"), QStringList{QStringLiteral("api.velmora.app/download|/download")});
    // Near misses that must stay plain text: a longer host name, characters that continue it, an
    // unknown page, and a letter where the first dot belongs.
    for (const char *plain : {"api.velmora.app.com", "api.velmora.app-x", "api.velmora.app@x", "api.velmora.app/other",
                              "apixvelmora.app", "api.velmora.app_"})
        EXPECT_TRUE(links(plain).isEmpty()) << plain;
    // Pieces keep every character of the line.
    QString joined;
    for (const HelpPiece &piece : helpPieces(QStringLiteral("a api.velmora.app b api.velmora.app/status c")))
        joined += piece.text;
    // Joining the pieces gives back the input, so splitting a line for its links loses no text
    // between or after them.
    EXPECT_EQ(joined, u"a api.velmora.app b api.velmora.app/status c");
    // The address is built from the path alone, and the language goes along as a query value.
    EXPECT_EQ(helpWebAddress(QStringLiteral("/status"), QStringLiteral("de")).toString(),
              u"https://api.velmora.app/status?lang=de");
}

}  // namespace
