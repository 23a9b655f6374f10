#include "chat_window.h"
#include "flush_events.h"

#include "l10n/l10n.h"
#include "screens/settings/settings_home.h"
#include "screens/settings/settings_open.h"
#include "screens/settings/settings_screen.h"
#include "storage/preferences.h"
#include "widgets/account_level.h"
#include "widgets/count_badge.h"
#include "widgets/settings_page.h"
#include "widgets/settings_row.h"
#include "widgets/settings_stack.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// The settings section of one signed-in person.
class SettingsScreenTest : public ChatClients {
protected:
    ChatClient &openSettings(QSize size) {
        ChatClient &alice = clients.empty() ? signIn(QStringLiteral("alice"), QStringLiteral("en")) : clients.front();
        alice.openWindow(size);
        alice.root->router().go(QStringLiteral("/settings"));
        EXPECT_TRUE(waitUntil([&] { return screen() != nullptr; }));
        return alice;
    }

    SettingsScreen *screen() { return clients.front().find<SettingsScreen>(QStringLiteral("settings-screen")); }
    template <typename T = QWidget>
    T *find(const QString &key) { return clients.front().find<T>(key); }
    // A row on screen (rows drawn anew show on the next pass of the event
    // loop); the test fails when none comes.
    SettingsRow *row(const QString &key) {
        SettingsRow *found = nullptr;
        waitUntil([&] { return (found = find<SettingsRow>(key)) != nullptr; });
        EXPECT_NE(found, nullptr) << key.toStdString();
        static SettingsRow absent({});
        return found ? found : &absent;
    }

    AppState &state() { return *clients.front().state; }

    void search(const QString &text) {
        if (!screen()->searching())
            find<QAbstractButton>(QStringLiteral("settings-search-open"))->click();
        auto *field = find<QLineEdit>(QStringLiteral("settings-search"));
        ASSERT_NE(field, nullptr);
        field->setText(text);
        QCoreApplication::processEvents();
    }

    // The page on top of the pane (wide) or of the section (narrow).
    QWidget *shownPage() {
        SettingsStack *stack = screen()->pane() ? screen()->pane() : screen()->findChild<SettingsStack *>();
        return stack ? stack->currentWidget() : nullptr;
    }

    // The same account signed in on another computer, whose keys wait for
    // this computer's approval.
    ChatClient &anotherComputer(const ChatClient &of, const QString &name) {
        ChatClient &client = clients.emplace_back();
        client.userId = of.userId;
        client.secrets.set(QStringLiteral("token"), service.createToken(of.userId));
        client.prefs = Preferences::openFile(root.filePath(name + QStringLiteral(".ini")));
        client.api = std::make_unique<ApiClient>(service.baseUrl(), false, clock);
        AppState::Options options;
        options.localFolder = root.filePath(name);
        options.systemLocales = QStringList{QStringLiteral("en")};
        client.state = std::make_unique<AppState>(*client.api, *client.prefs, client.secrets, clock, options);
        runTask(client.state->init());
        AppState &state = *client.state;
        EXPECT_TRUE(waitUntil([&state] { return state.e2ee().status() == E2EEStatus::waitingApproval; }));
        return client;
    }

    static QString tr(const char *key) { return l10n::tr(QLocale(), QString::fromLatin1(key)); }

    static QStringList labelsOf(QWidget *widget) {
        QStringList texts;
        if (widget)
            for (const QLabel *label : widget->findChildren<QLabel *>())
                texts.append(label->text());
        return texts;
    }

};

} // namespace

// Under 840 the home fills the section; from 840 on it stands 360 wide
// beside the pane, which shows the profile page first.
TEST_F(SettingsScreenTest, TwoPanesFrom840Wide) {
    openSettings({839, 700});
    EXPECT_EQ(screen()->pane(), nullptr);
    QWidget *home = find(QStringLiteral("settings-home"));
    ASSERT_NE(home, nullptr);
    EXPECT_GT(home->width(), 500);

    clients.front().resize({840, 700});
    flushEvents();
    ASSERT_NE(screen()->pane(), nullptr);
    EXPECT_EQ(find(QStringLiteral("settings-home"))->width(), 360);
    EXPECT_EQ(screen()->pane()->count(), 1);
    EXPECT_TRUE(labelsOf(shownPage()).contains(tr("profile")));
    EXPECT_TRUE(row(QStringLiteral("settings-profile"))->selected());

    // Narrow again: the pane goes, the selection stays.
    clients.front().resize({700, 700});
    flushEvents();
    EXPECT_EQ(screen()->pane(), nullptr);
    EXPECT_EQ(screen()->selectedId(), QStringLiteral("profile"));
}

// On a wide window an entry found by the search fills the pane and selects
// its parent; opening it again leaves one page; an action leaves the
// section without moving the selection.
TEST_F(SettingsScreenTest, WideOpeningReplacesThePane) {
    openSettings({1200, 800});
    runTask(state().setPrivacy(Json{{"presence", "everyone"}}));
    for (int round = 0; round < 2; ++round) {
        search(tr("privacy_presence"));
        row(QStringLiteral("found-presence"))->click();
        flushEvents();
        EXPECT_EQ(screen()->selectedId(), QStringLiteral("privacy"));
        EXPECT_EQ(screen()->pane()->count(), 1);
    }
    screen()->closeSearch();
    flushEvents();
    EXPECT_TRUE(row(QStringLiteral("settings-privacy"))->selected());
    EXPECT_FALSE(row(QStringLiteral("settings-profile"))->selected());

    search(tr("locked_chats"));
    row(QStringLiteral("found-locked"))->click();
    ASSERT_TRUE(waitUntil([&] { return clients.front().root->router().currentPath() == u"/locked"; }));
    EXPECT_EQ(clients.front().root->router().currentPath(), QStringLiteral("/locked"));
}

// Pages opened inside the pane stack up there with their way back; a new
// choice from the home replaces them all.
TEST_F(SettingsScreenTest, PagesInsideThePaneStackUntilTheNextChoice) {
    openSettings({1200, 800});
    row(QStringLiteral("settings-security"))->click();
    flushEvents();
    SettingsStack *pane = screen()->pane();
    ASSERT_NE(pane, nullptr);
    auto *inner = new SettingsPage(QStringLiteral("inner"), {});
    // As a row of the pane's page opens its own page.
    ::openSettings(pane->currentWidget(), inner);
    flushEvents();
    EXPECT_EQ(pane->count(), 2);
    EXPECT_NE(find(QStringLiteral("settings-home")), nullptr);
    row(QStringLiteral("settings-devices"))->click();
    flushEvents();
    EXPECT_EQ(screen()->pane()->count(), 1);
    EXPECT_EQ(screen()->selectedId(), QStringLiteral("devices"));
}

// On a narrow window an entry opens above the home, and its back arrow
// brings the home back.
TEST_F(SettingsScreenTest, NarrowOpensAboveTheHome) {
    openSettings({420, 800});
    row(QStringLiteral("settings-devices"))->click();
    flushEvents();
    QWidget *page = shownPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(labelsOf(page).contains(tr("devices")));
    EXPECT_EQ(find(QStringLiteral("settings-home")), nullptr);
    find<QAbstractButton>(QStringLiteral("settings-back"))->click();
    flushEvents();
    EXPECT_NE(find(QStringLiteral("settings-home")), nullptr);
}

// Blanks keep the home; a word that matches nothing says so; a back request
// while searching closes the search, the next one leaves the section.
TEST_F(SettingsScreenTest, SearchShowsResultsAndBackClosesItFirst) {
    openSettings({420, 800});
    search(QStringLiteral("   "));
    row(QStringLiteral("settings-profile"));
    search(QStringLiteral("zzqx"));
    EXPECT_EQ(find(QStringLiteral("settings-profile")), nullptr);
    EXPECT_TRUE(labelsOf(screen()).contains(tr("settings_search_none")));
    search(tr("two_factor"));
    row(QStringLiteral("found-two_factor"));

    auto *field = find<QLineEdit>(QStringLiteral("settings-search"));
    QTest::keyClick(field, Qt::Key_Escape);
    flushEvents();
    EXPECT_FALSE(screen()->searching());
    row(QStringLiteral("settings-profile"));
    EXPECT_EQ(clients.front().root->router().currentPath(), QStringLiteral("/settings"));

    QTest::keyClick(find(QStringLiteral("settings-search-open")), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return clients.front().root->router().currentPath() == u"/"; }));
}

// The notifications row says what the preferences hold, "off" first.
TEST_F(SettingsScreenTest, NotificationsSubtitleFollowsThePreferences) {
    openSettings({420, 800});
    struct Case {
        bool off;
        bool hidden;
        const char *subtitle;
    };
    for (const Case &c : {Case{false, false, "notifications_sub"}, Case{false, true, "notifications_sub_private"},
                          Case{true, true, "notifications_sub_off"}, Case{true, false, "notifications_sub_off"}}) {
        state().prefs().setBool(QStringLiteral("notif_off"), c.off);
        state().prefs().setBool(QStringLiteral("notif_private"), c.hidden);
        state().refreshUi();
        flushEvents();
        EXPECT_EQ(row(QStringLiteral("settings-notifications"))->accessibleDescription(), tr(c.subtitle)) << c.subtitle;
    }
}

// The profile card shows the status, else the user name after an at sign,
// and the plan line only when the account has a plan.
TEST_F(SettingsScreenTest, ProfileCardShowsStatusOrUserNameAndPlan) {
    openSettings({420, 800});
    struct Case {
        const char *status;
        bool plan;
        QString subtitle;
    };
    for (const Case &c : {Case{"", false, QStringLiteral("@alice")}, Case{"Au large", true, QStringLiteral("Au large")}}) {
        Json &user = service.user(clients.front().userId);
        user["status"] = c.status;
        if (c.plan)
            user["plan"] = "vip";
        else
            user.erase("plan");
        runTask(state().refreshMe());
        flushEvents();
        SettingsRow *card = row(QStringLiteral("settings-profile"));
        EXPECT_EQ(card->accessibleDescription(), c.subtitle);
        EXPECT_EQ(card->findChild<AccountLevel *>() != nullptr, c.plan) << c.status;
    }
}

// Two computers waiting for this one's approval: the security row counts
// them; on a computer that waits itself, the row asks for its approval.
TEST_F(SettingsScreenTest, SecurityRowCountsTheComputersWaitingForApproval) {
    ChatClient &alice = openSettings({420, 800});
    EXPECT_EQ(row(QStringLiteral("settings-security"))->findChild<CountBadge *>(), nullptr);
    EXPECT_EQ(row(QStringLiteral("settings-security"))->accessibleDescription(), tr("security_sub"));

    ChatClient &laptop = anotherComputer(alice, QStringLiteral("laptop"));
    anotherComputer(alice, QStringLiteral("tablet"));
    runTask(alice.state->refreshE2EE());
    ASSERT_TRUE(waitUntil([&] {
        auto *badge = find<SettingsRow>(QStringLiteral("settings-security"))
                          ? find<SettingsRow>(QStringLiteral("settings-security"))->findChild<CountBadge *>()
                          : nullptr;
        return badge && badge->count() == 2;
    }));
    EXPECT_EQ(settingsHomeSubtitle(QLocale(), *laptop.state, QStringLiteral("security")),
              tr("security_check_key_waiting"));
}
