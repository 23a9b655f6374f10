/*
 * Checks where a user is sent for a given path and set of flags, first as a plain function and
 * then through the router. redirectFor answers with a target path, or with nothing when the user
 * may stay. The router test installs the same function as its guard and changes the flags under
 * it, so it also shows when a change takes effect. A last test guards the route table against
 * duplicates.
 */
#include "screens/root/redirect_guard.h"
#include "screens/root/routes.h"
#include "toolkit/router.h"

#include <gtest/gtest.h>

namespace {

// Members left out of the braces keep their defaults, so a flag added to GuardFlags reaches these
// helpers with its default value.
GuardFlags signedOut() { return {.ready = true}; }
GuardFlags signedIn() { return {.ready = true, .loggedIn = true}; }
// Takes a pointer to member, so one helper can raise whichever set-up flag a row names, on top of
// a signed-in user.
GuardFlags withSetUp(bool GuardFlags::*gate) {
    GuardFlags flags = signedIn();
    flags.*gate = true;
    return flags;
}
GuardFlags withTerms() {
    GuardFlags flags = signedIn();
    flags.needsTerms = true;
    return flags;
}
// Raises two gates at once, to show which of them answers first.
GuardFlags setUpAndTerms() {
    GuardFlags flags = withSetUp(&GuardFlags::needsE2EESetup);
    flags.needsTerms = true;
    return flags;
}

// One row of the table; an empty `expected` means that the path is kept.
struct GuardCase {
    const char *name;
    GuardFlags flags;
    QString path;
    std::optional<QString> expected;
};

} // namespace

TEST(RedirectGuard, FirstMatchingRuleWins) {
    const std::optional<QString> stay;
    const QString login = QStringLiteral("/login"), home = QStringLiteral("/"), setUp = QStringLiteral("/setup-encryption"),
                  terms = QStringLiteral("/terms");
    // The rows fix the order of the rules. The old invitations path is rewritten before the log-in
    // check, so a signed-out user gets "/contacts/add" and not "/login". Set-up comes before
    // terms: with both flags raised, "/terms" still leads to "/setup-encryption". Prefixes count
    // only with something after them, so "/invite/XYZ" is open to a signed-out user but "/invite"
    // is not.
    const GuardCase cases[] = {
        {"not ready keeps everything", {}, "/c/3", stay},
        {"not ready, signed out, private page", {.ready = false, .loggedIn = false}, "/settings", stay},
        {"signed out to a private page", signedOut(), "/c/3", login},
        {"signed out home", signedOut(), "/", login},
        {"signed out set-up page", signedOut(), "/setup-encryption", login},
        {"signed out log-in", signedOut(), "/login", stay},
        {"signed out sign-up", signedOut(), "/signup", stay},
        {"signed out forgotten password", signedOut(), "/forgot", stay},
        {"signed out reset link", signedOut(), "/reset-password/abc", stay},
        {"signed out invitation", signedOut(), "/invite/XYZ", stay},
        {"signed out bare invite prefix is private", signedOut(), "/invite", login},
        {"old invitations path", signedOut(), "/invitations", QStringLiteral("/contacts/add")},
        {"old invitations path signed in", signedIn(), "/invitations", QStringLiteral("/contacts/add")},
        {"encryption set-up from log-in", withSetUp(&GuardFlags::needsE2EESetup), "/login", setUp},
        {"encryption set-up from home", withSetUp(&GuardFlags::needsE2EESetup), "/", setUp},
        {"secret code set-up", withSetUp(&GuardFlags::needsSecretCode), "/settings", setUp},
        {"onboarding", withSetUp(&GuardFlags::needsOnboarding), "/terms", setUp},
        {"set-up page while set up", withSetUp(&GuardFlags::needsOnboarding), "/setup-encryption", stay},
        {"set-up gate before terms", setUpAndTerms(), "/terms", setUp},
        {"set-up done leaves the set-up page", signedIn(), "/setup-encryption", home},
        {"terms from anywhere", withTerms(), "/settings", terms},
        {"terms from log-in", withTerms(), "/login", terms},
        {"terms page while needed", withTerms(), "/terms", stay},
        {"terms accepted leaves the terms page", signedIn(), "/terms", home},
        {"signed in log-in", signedIn(), "/login", home},
        {"signed in sign-up", signedIn(), "/signup", home},
        {"signed in invitation", signedIn(), "/invite/XYZ", home},
        {"signed in forgotten password stays", signedIn(), "/forgot", stay},
        {"signed in conversation", signedIn(), "/c/12", stay},
    };
    for (const auto &c : cases) {
        // The second check feeds each answer back in: signed out, "/c/3" gives "/login", and
        // "/login" must then give nothing. "/contacts/add" is left out because signed-out users
        // get it too, and the log-in rule may send them on from there.
        EXPECT_EQ(redirectFor(c.path, c.flags), c.expected) << c.name;
        // Every answer is accepted by the same rules (no chains, no loops).
        if (const auto target = redirectFor(c.path, c.flags); target && *target != u"/contacts/add") {
            EXPECT_EQ(redirectFor(*target, c.flags), std::nullopt) << c.name;
        }
    }
}

TEST(RedirectGuard, RouterFollowsTheGuardAndKeepsBackOrder) {
    GuardFlags flags = signedOut();
    toolkit::Router router(appRoutePatterns());
    // The guard holds a reference to `flags`, so later assignments change its answers. `flags` is
    // declared before the router and therefore outlives it.
    router.setGuard([&flags](const QString &path) { return redirectFor(path, flags); });

    router.go(QStringLiteral("/c/5"));
    EXPECT_EQ(router.currentPath(), u"/login");
    // The stack is now "/login", "/forgot", "/reset-password/tok". Two pops walk back through it,
    // and the third returns false because "/login" is the last entry left.
    router.push(QStringLiteral("/forgot"));
    router.push(QStringLiteral("/reset-password/tok"));
    EXPECT_EQ(router.current().pattern, u"/reset-password/:token");
    EXPECT_EQ(router.current().params.value(QStringLiteral("token")), u"tok");
    ASSERT_TRUE(router.pop());
    EXPECT_EQ(router.currentPath(), u"/forgot");
    ASSERT_TRUE(router.pop());
    EXPECT_EQ(router.currentPath(), u"/login");
    EXPECT_FALSE(router.pop());

    // Signing in re-runs the guard where the user stands.
    flags = signedIn();
    flags.needsE2EESetup = true;
    // Changing the flags alone moves nobody; refresh() makes the router ask the guard again about
    // the current path.
    router.refresh();
    EXPECT_EQ(router.currentPath(), u"/setup-encryption");
    flags.needsE2EESetup = false;
    router.refresh();
    EXPECT_EQ(router.currentPath(), u"/");

    // go() replaces the stack where push() adds to it: after the redirect "/contacts/add" is the
    // only entry, and the pushed page makes two.
    router.go(QStringLiteral("/invitations"));
    EXPECT_EQ(router.currentPath(), u"/contacts/add");
    router.push(QStringLiteral("/c/7/info"));
    EXPECT_EQ(router.current().pattern, u"/c/:id/info");
    EXPECT_EQ(router.stack().size(), 2u);

    // Signing out from deep inside lands on the log-in page.
    flags = signedOut();
    router.refresh();
    EXPECT_EQ(router.currentPath(), u"/login");
}

// The set drops duplicates, so its size falls below the list's when a pattern is declared twice.
// Adding or removing a route means changing both numbers.
TEST(AppRoutes, DeclaresEveryRouteOnce) {
    const QStringList patterns = appRoutePatterns();
    EXPECT_EQ(patterns.size(), 25);
    EXPECT_EQ(QSet<QString>(patterns.begin(), patterns.end()).size(), 25);
}
