/*
 * Exercises the routing parts from the smallest up: one pattern against one path, then the
 * router's stack and guard, then the back dispatcher, and finally a view that ties them together.
 * A path given to the router passes the guard, is matched against kRoutes and becomes a stack
 * entry, and the view shows a page built for it. A back request runs the other way: the dispatcher
 * asks its handlers in turn, and the view's handler pops the router. Guards and handlers capture
 * local flags by reference, so a test changes a flag and then calls refresh or dispatch to see the
 * effect.
 */
#include "toolkit/back_dispatcher.h"
#include "toolkit/router.h"
#include "toolkit/router_view.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace toolkit;

namespace {

const QStringList kRoutes{"/", "/c/:id", "/c/:id/info", "/login", "/terms", "/add/:token", "/settings"};

} // namespace

TEST(RoutePattern, MatchesLiteralAndParameterSegments) {
    struct Case {
        const char *pattern;
        const char *path;
        bool matches;
        RouteParams params;
    };
    // A parameter needs a non-empty segment, so "/c/" and "/c//12" fail, while one trailing slash
    // is tolerated: "/c/12/" still gives id 12. Splitting comes before percent-decoding, which is
    // why "a%2Fb%20c" stays one segment and yields "a/b c". Literals compare case-sensitively.
    const Case cases[] = {
        {"/", "/", true, {}},
        {"/", "", false, {}},
        {"/c/:id", "/c/12", true, {{"id", "12"}}},
        {"/c/:id", "/c/12/", true, {{"id", "12"}}},
        {"/c/:id", "/c/", false, {}},
        {"/c/:id", "/c/12/info", false, {}},
        {"/c/:id", "/c//12", false, {}},
        {"/c/:id/info", "/c/abc/info", true, {{"id", "abc"}}},
        {"/add/:token", "/add/a%2Fb%20c", true, {{"token", "a/b c"}}},
        {"/settings", "/Settings", false, {}},
    };
    for (const Case &c : cases) {
        const auto params = RoutePattern(c.pattern).match(c.path);
        EXPECT_EQ(params.has_value(), c.matches) << c.pattern << " " << c.path;
        if (params)
            EXPECT_EQ(*params, c.params) << c.pattern << " " << c.path;
    }
    EXPECT_EQ(pathOf("/c/3?from=toast#x"), "/c/3");
}

TEST(Router, GoReplacesPushAddsPopRemoves) {
    Router router(kRoutes);
    int changes = 0;
    QObject::connect(&router, &Router::changed, [&] { ++changes; });
    router.go("/c/7?x=1", QStringLiteral("extra"));
    ASSERT_EQ(router.stack().size(), 1u);
    EXPECT_EQ(router.current().pattern, "/c/:id");
    EXPECT_EQ(router.current().params.value("id"), "7");
    EXPECT_EQ(router.current().path, "/c/7");
    EXPECT_EQ(router.current().extra.toString(), "extra");
    EXPECT_FALSE(router.canPop());
    // Popping the last entry is refused and emits no changed signal, which the count at the end
    // relies on.
    EXPECT_FALSE(router.pop());

    router.push("/c/7/info");
    EXPECT_EQ(router.stack().size(), 2u);
    EXPECT_TRUE(router.pop());
    EXPECT_EQ(router.currentPath(), "/c/7");

    router.push("/nowhere");
    // An unknown path is still pushed, as an entry with an empty pattern.
    EXPECT_TRUE(router.current().pattern.isEmpty());
    router.go("/settings");
    EXPECT_EQ(router.stack().size(), 1u);
    // One signal for each successful step: go, push, pop, push, go.
    EXPECT_EQ(changes, 5);
}

TEST(Router, GuardRedirectsEveryEntryAndEveryRefresh) {
    Router router(kRoutes);
    bool signedIn = false;
    bool termsDue = false;
    QStringList asked;
    router.setGuard([&](const QString &path) -> std::optional<QString> {
        asked << path;
        if (!signedIn && path != "/login")
            return QStringLiteral("/login");
        if (signedIn && termsDue && path != "/terms")
            return QStringLiteral("/terms");
        // Sends a signed-in user away from pages no longer needed. Without it, a refresh on
        // "/login" after signing in would stay there.
        if (signedIn && (path == "/login" || (!termsDue && path == "/terms")))
            return QStringLiteral("/");
        return std::nullopt;
    });

    router.go("/c/3?x=1");
    EXPECT_EQ(router.currentPath(), "/login");
    EXPECT_EQ(asked.first(), "/c/3");  // the guard sees the path without its query

    signedIn = true;
    router.refresh();
    // The refresh asks about "/login", is sent to "/", and the guard lets that path stand.
    EXPECT_EQ(router.currentPath(), "/");

    router.push("/c/3");
    EXPECT_EQ(router.stack().size(), 2u);
    termsDue = true;
    router.refresh();
    EXPECT_EQ(router.currentPath(), "/terms");
    EXPECT_EQ(router.stack().size(), 1u);  // a redirect replaces the stack

    termsDue = false;
    router.refresh();
    EXPECT_EQ(router.currentPath(), "/");
}

TEST(Router, RedirectLoopStopsInsteadOfHanging) {
    Router router(kRoutes);
    router.setGuard([](const QString &path) -> std::optional<QString> {
        // Each answer is refused in turn, so no path ever satisfies this guard. Which of the two
        // the router ends on is left open; the test needs go to return.
        return path == "/login" ? QStringLiteral("/terms") : QStringLiteral("/login");
    });
    router.go("/");
    EXPECT_TRUE(router.currentPath() == "/login" || router.currentPath() == "/terms");
}

TEST(BackDispatcher, AsksHandlersByPriorityThenMostRecentFirst) {
    QWidget window;
    BackDispatcher &back = BackDispatcher::of(&window);
    EXPECT_EQ(&back, &BackDispatcher::of(&window));
    QStringList order;
    bool overlayOpen = true;
    // The returned handle keeps the handler registered, so it has to be held in a variable;
    // resetting it removes the handler.
    auto page = back.add([&] { order << "page"; return true; });
    auto router = back.add([&] { order << "router"; return false; }, BackDispatcher::router);
    auto overlay = back.add([&] { order << "overlay"; return overlayOpen; }, BackDispatcher::overlay);
    auto laterPage = back.add([&] { order << "later page"; return false; });

    EXPECT_TRUE(back.dispatch());
    EXPECT_EQ(order, QStringList({"overlay"}));

    order.clear();
    overlayOpen = false;
    EXPECT_TRUE(back.dispatch());
    // The overlay now declines, so the request passes down by priority. Among handlers of the
    // default priority the later one is asked first, and "page" ends the round by returning true.
    EXPECT_EQ(order, QStringList({"overlay", "router", "later page", "page"}));

    order.clear();
    page.reset();
    EXPECT_FALSE(back.dispatch());
    EXPECT_EQ(order, QStringList({"overlay", "router", "later page"}));
}

TEST(RouterView, KeepsThePagesOfTheUnchangedStackAndPopsOnBack) {
    Router router(kRoutes);
    // Declared after the router, so the window is destroyed before the router the view points to.
    QWidget window;
    auto *view = new RouterView(&router, &window);
    int built = 0;
    view->setBuilder("/c/:id", [&](const RouteMatch &match) {
        ++built;
        auto *page = new QWidget;
        page->setObjectName("conversation-" + match.params.value("id"));
        return page;
    });
    view->setBuilder("/c/:id/info", [&](const RouteMatch &) {
        ++built;
        return new QWidget;
    });
    window.show();
    router.go("/c/1");
    QWidget *first = view->currentPage();
    EXPECT_EQ(first->objectName(), "conversation-1");
    router.push("/c/1/info");
    EXPECT_NE(view->currentPage(), first);
    EXPECT_TRUE(BackDispatcher::of(&window).dispatch());
    EXPECT_EQ(view->currentPage(), first);  // the page below was kept, not rebuilt
    EXPECT_EQ(built, 2);
    // Only "/c/1" is left, which the router refuses to pop, so the request is reported as
    // unhandled.
    EXPECT_FALSE(BackDispatcher::of(&window).dispatch());  // nothing left to pop
}
