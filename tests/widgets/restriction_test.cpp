/*
 * Covers the texts, page and bar that tell a user about a restriction, and the rule for where
 * "back" leads. backParent() is checked first as a plain function from path and state to a parent
 * path; ParentBack is then driven through the window's back dispatcher together with an overlay
 * and a router. Tests that register their own fake as the current state clear it again at the end,
 * since it lives on their stack.
 */
#include "fake_kit_state.h"
#include "layout_check.h"
#include "run_task.h"

#include "l10n/l10n.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/parent_back.h"
#include "widgets/restriction.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QTimeZone>

TEST(RestrictionText, EndAsNumericDateAndTime) {
    const QLocale fr("fr");
    const Restriction restriction{"spam", QDateTime(QDate(2026, 3, 5), QTime(14, 30), QTimeZone("Europe/Paris"))};
    EXPECT_EQ(restrictionText(fr, restriction), l10n::tr(fr, "restriction_banner", {{"date", "05.03.2026, 14:30"}}));
    EXPECT_EQ(restrictionReasonText(fr, "spam"), l10n::tr(fr, "restriction_spam"));
    EXPECT_EQ(restrictionReasonText(fr, "abuse"), l10n::tr(fr, "restriction_abuse"));
    // A reason without a text of its own is shown as it came, and an empty one stays empty.
    EXPECT_EQ(restrictionReasonText(fr, "Something else"), "Something else");
    EXPECT_EQ(restrictionReasonText(fr, ""), "");
}

TEST(RestrictionPage, FollowsTheStateUntilTheRestrictionIsOver) {
    FakeKitState state;
    state.restricted = Restriction{"odd reason", QDateTime(QDate(2026, 3, 5), QTime(14, 30))};
    KitState::setCurrent(&state);
    RestrictionPage page;
    EXPECT_EQ(page.findChild<QWidget *>("restriction-over"), nullptr);
    EXPECT_NE(page.findChild<QWidget *>("restriction-contact"), nullptr);
    bool reasonShown = false;
    // The label is looked for by its text, and an unknown reason is used so that the expected
    // string is the same in whatever language the page picks.
    for (const QLabel *label : page.findChildren<QLabel *>())
        reasonShown = reasonShown || label->text() == "odd reason";
    EXPECT_TRUE(reasonShown);
    state.restricted.reset();
    // The page already exists and has to rebuild itself from the signal; resetting the field alone
    // tells it nothing.
    Q_EMIT state.changed();
    EXPECT_NE(page.findChild<QWidget *>("restriction-over"), nullptr);
    KitState::setCurrent(nullptr);
}

TEST(BackParent, ParentPathsInOrder) {
    FakeKitState state;
    // 12 is in both sets on purpose, to show which one wins.
    state.locked = {12};
    state.archived = {13, 12};
    struct Case {
        const char *path;
        bool signedIn;
        std::optional<QString> parent;
    };
    // The id is read as a number, so "/c/012/info" leads to "/c/12". An empty optional means that
    // there is no parent to go to, as for "/" itself. An unknown path falls back to "/".
    const Case cases[] = {
        {"/", true, std::nullopt},
        {"/share", true, std::nullopt},
        {"/c/12/info", true, "/c/12"},
        {"/c/012/info", false, "/c/12"},
        {"/c/12", true, "/locked"},  // locked wins over archived
        {"/c/13", true, "/archived"},
        {"/c/14", true, "/"},
        {"/c/14", false, "/"},
        {"/contacts/add", false, "/contacts"},
        {"/forgot", false, "/login"},
        {"/login", true, std::nullopt},
        {"/signup", true, std::nullopt},
        {"/terms", true, std::nullopt},
        {"/setup-encryption", true, std::nullopt},
        {"/invite/abc", true, std::nullopt},
        {"/reset-password/t", true, std::nullopt},
        {"/settings", true, "/"},
        {"/settings", false, std::nullopt},
        {"/settings/two-factor", true, "/settings"},
        {"/new-chat", true, "/"},
        {"/nowhere", true, "/"},
    };
    for (const Case &c : cases) {
        state.signedIn = c.signedIn;
        EXPECT_EQ(backParent(c.path, &state), c.parent) << c.path << (c.signedIn ? " signed in" : " signed out");
    }
    // Without a state, "/settings" has no parent, just as when signed out.
    EXPECT_EQ(backParent("/settings", nullptr), std::nullopt);
}

TEST(ParentBack, ABackRequestClosesWhatLiesAboveFirstThenGoesToTheParent) {
    FakeKitState state;
    KitState::setCurrent(&state);
    QWidget window;
    window.resize(400, 300);
    auto *host = new toolkit::OverlayHost(&window);
    toolkit::Router router({"/", "/settings", "/c/:id", "/c/:id/info"});
    router.go("/c/4/info");
    auto *page = new ParentBack(new QWidget, &router, &window);
    page->resize(window.size());
    window.show();
    auto &back = toolkit::BackDispatcher::of(&window);

    auto dialog = host->show(new QLabel("dialog"), {});
    // dispatch() returns true when something took the request. Here the dialog takes it, so the
    // path must not move; a second request is needed to leave the page.
    EXPECT_TRUE(back.dispatch());
    EXPECT_EQ(host->depth(), 0);
    EXPECT_EQ(router.currentPath(), "/c/4/info");

    router.push("/settings");
    EXPECT_FALSE(back.dispatch());  // a pushed page is the router's to pop (no router view here)
    // Popped by hand to get back to "/c/4/info", the page from which the climb to the parents
    // starts.
    router.pop();
    EXPECT_TRUE(back.dispatch());
    EXPECT_EQ(router.currentPath(), "/c/4");
    // Conversation 4 is neither locked nor archived, so its parent is "/". From there nothing is
    // left to go to, and the last request is refused.
    EXPECT_TRUE(back.dispatch());
    EXPECT_EQ(router.currentPath(), "/");
    EXPECT_FALSE(back.dispatch());
    // The closed dialog's result reaches its waiter from the event loop.
    QCoreApplication::sendPostedEvents();
    KitState::setCurrent(nullptr);
}

TEST(RestrictionBar, ShowsItsTwoLinesWholeInANarrowWindow) {
    for (const int width : {360, 1000}) {
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(toolkit::Theme::current().palette());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new RestrictionBar({"harassment", QDateTime::currentDateTime().addDays(3)}));
        // The stretch takes the spare height of the window, so the bar keeps the height that its
        // text asks for.
        layout->addStretch(1);
        window.resize(width, 200);
        window.show();
        // Lets pending layout and resize events run, so that the check sees the final geometry.
        QCoreApplication::processEvents();
        EXPECT_TRUE(cleanLayout(&window)) << width;
    }
}
