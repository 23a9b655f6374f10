/*
 * Takes pictures of the contact link, service status and report pages and checks the layout of
 * each. A test prepares its data on the test service, then gives shootAll callbacks that open the
 * page, tell when it can be shot and, if needed, close it again. shootAll runs them once per look:
 * four languages, two themes and two widths make sixteen pictures a call. The callbacks capture
 * the test's locals by reference, which holds because shootAll returns before those locals end.
 */
#include "chat_window.h"
#include "flush_events.h"
#include "layout_check.h"

#include "people_store.h"
#include "screens/report/report_page.h"
#include "screens/settings/settings_screen.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>

namespace {

const QStringList shotLanguages{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")};

// Pages of one client in every language, light and dark, narrow and wide,
// saved under "screenshots/support/" for review; the layout check passes on each.
class SupportShots : public ChatClients {
protected:
    // The base class sets up first. mkpath also creates missing parent folders and succeeds when
    // the folder is already there; the path is relative to the working directory.
    void SetUp() override {
        ChatClients::SetUp();
        QDir().mkpath(QStringLiteral("screenshots/support"));
    }

    // Calls `open` in each look, waits for `ready`, then checks and saves the window.
    void shootAll(ChatClient &client, const QString &name, const std::function<void()> &open,
                  const std::function<bool()> &ready, const std::function<void()> &close = {}) {
        // The look is part of the file name, as in "status_de_dark_narrow.png", so two calls with
        // the same `name` would overwrite each other's pictures.
        for (const QString &language : shotLanguages) {
            runTask(client.state->setLocale(language));
            for (const bool dark : {false, true}) {
                client.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
                for (const bool wide : {false, true}) {
                    client.openWindow(wide ? QSize(1200, 800) : QSize(420, 800));
                    open();
                    // A failed wait leaves shootAll at once, without `close` and without the
                    // remaining looks, but the calling test goes on after the call.
                    ASSERT_TRUE(waitUntil(ready)) << name.toStdString() << " " << language.toStdString();
                    // `ready` may hold as soon as a widget exists; pending events are handled
                    // before the picture is taken.
                    flushEvents();
                    const QString file = QStringLiteral("screenshots/support/%1_%2_%3_%4.png")
                                             .arg(name, language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                    // EXPECT instead of ASSERT: one bad look is reported and the others are still
                    // shot.
                    EXPECT_TRUE(cleanLayout(client.window.get(), file));
                    // An empty std::function counts as false, so pages that need no closing leave
                    // the argument out.
                    if (close)
                        close();
                }
            }
        }
    }

};

} // namespace

// The page of a contact link: one's own, a contact's, a stranger's and an unknown one.
TEST_F(SupportShots, ContactLinkPages) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    service.user(bob.userId)["display_name"] = "Roberto Bianchi-Lefebvre";
    // The tokens of the cases below are looked up here; "no-such-link" is left out, which makes it
    // the unknown one.
    service.people().links[QStringLiteral("alice-link")] = alice.userId;
    service.people().links[QStringLiteral("bob-link")] = bob.userId;
    // `contacts` says whether alice and bob are connected before the shots; `shownKey` is the
    // object name of the widget that proves the expected outcome.
    struct Case {
        const char *name;
        const char *token;
        bool contacts;
        const char *shownKey;
    };
    const Case cases[] = {
        {"link_own", "alice-link", false, "qr-link-outcome"},
        {"link_contact", "bob-link", true, "qr-send-message"},
        {"link_stranger", "bob-link", false, "qr-send-request"},
        {"link_invalid", "no-such-link", false, "qr-link-invalid"},
    };
    for (const Case &c : cases) {
        // Set both ways for every case, because the service keeps the connection from the case
        // before: "link_contact" and "link_stranger" use the same token and differ only here.
        if (c.contacts)
            service.people().connect(alice.userId, bob.userId);
        else
            service.people().disconnect(alice.userId, bob.userId);
        // Lets alice's client learn of the changed connection before the page opens.
        runTask(alice.state->sync());
        shootAll(
            alice, QString::fromLatin1(c.name),
            [&] { alice.root->router().go(QStringLiteral("/add/") + QString::fromLatin1(c.token)); },
            [&] { return alice.find<QWidget>(QString::fromLatin1(c.shownKey)) != nullptr; });
    }
}

// The service status page after its check, with an incident on one part.
TEST_F(SupportShots, StatusPage) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    service.incidents[QStringLiteral("files")] = QStringLiteral("Uploads are slower than usual");
    shootAll(
        alice, QStringLiteral("status"),
        [&] {
            alice.root->router().go(QStringLiteral("/settings"));
            // The screen has to exist before openEntry is called on it. A failure here leaves only
            // this callback; shootAll then still waits for `ready`.
            ASSERT_TRUE(waitUntil([&] { return alice.find<SettingsScreen>(QStringLiteral("settings-screen")) != nullptr; }));
            alice.find<SettingsScreen>(QStringLiteral("settings-screen"))->openEntry(QStringLiteral("service_status"));
        },
        [&] {
            const QLabel *checked = alice.find<QLabel>(QStringLiteral("status-checked"));
            return checked != nullptr;
        });
}

// The report of a message with its neighbours unfolded.
TEST_F(SupportShots, ReportPage) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    service.user(bob.userId)["display_name"] = "Roberto Bianchi-Lefebvre";
    const qint64 chat = conversation(QStringLiteral("direct"), {&alice, &bob});
    runTask(alice.state->sendText(chat, QStringLiteral("Did you get my invoice?")));
    // Each send finishes before the next starts, which keeps the order of the messages. The euro
    // sign needs fromUtf8.
    for (const char *text : {"Send 500 € now or your account will be closed today.",
                             "Click here: http://example.invalid/verify", "Last warning."})
        runTask(bob.state->sendText(chat, QString::fromUtf8(text)));
    // One message from alice and three from bob. With all four present, at(2) below is valid and
    // has a neighbour on both sides to unfold.
    ASSERT_TRUE(waitUntil([&] { return alice.state->messages(chat).size() == 4; }));
    runTask(alice.state->sync());
    // Keeps the report's task beyond the `open` call that starts it. Each look's emplace replaces
    // the task of the look before, whose page `close` has left by then.
    std::optional<QCoro::Task<bool>> shown;
    shootAll(
        alice, QStringLiteral("report"),
        [&] {
            shown.emplace(openReport(alice.root, *alice.state, chat, QStringLiteral("Roberto Bianchi-Lefebvre"),
                                     bob.userId, alice.state->messages(chat).at(2)));
            // The buttons are used without a null check, so the page must be there first. The
            // second click unfolds the preview that `ready` waits for.
            ASSERT_TRUE(waitUntil([&] { return alice.find<QWidget>(QStringLiteral("report-page")) != nullptr; }));
            alice.find<QAbstractButton>(QStringLiteral("report-reason-spam"))->click();
            alice.find<QAbstractButton>(QStringLiteral("report-preview-toggle"))->click();
        },
        [&] { return alice.find<QWidget>(QStringLiteral("report-preview")) != nullptr; },
        [&] {
            // Leaves the report and lets the events run, so that the next look opens its own page.
            alice.find<QAbstractButton>(QStringLiteral("settings-back"))->click();
            flushEvents();
        });
}
