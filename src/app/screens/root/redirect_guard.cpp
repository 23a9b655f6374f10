/*
 * Decides from the path and the flags alone, and the first match wins, so the order of the checks
 * is their priority: sign-in, set-up, terms, then the signed-out pages. Until the state is ready,
 * a path stays put unless it is the former route.
 */
#include "screens/root/redirect_guard.h"

bool isPublicPath(const QString &path) {
    return path == u"/login" || path == u"/signup" || path == u"/forgot" || path.startsWith(u"/reset-password") ||
           path.startsWith(u"/invite/");
}

std::optional<QString> redirectFor(const QString &path, const GuardFlags &flags) {
    // A former route kept for old links.
    if (path == u"/invitations")
        return QStringLiteral("/contacts/add");
    if (!flags.ready)
        return std::nullopt;
    if (!flags.loggedIn)
        return isPublicPath(path) ? std::nullopt : std::optional<QString>(QStringLiteral("/login"));

    const bool setUpGate = flags.needsE2EESetup || flags.needsSecretCode || flags.needsOnboarding;
    const QString setUp = QStringLiteral("/setup-encryption");
    if (setUpGate)
        return path == setUp ? std::nullopt : std::optional<QString>(setUp);
    // With only the terms outstanding, "/setup-encryption" goes to "/" here, and the rules applied
    // to "/" then give "/terms".
    if (path == setUp)
        return QStringLiteral("/");

    const QString terms = QStringLiteral("/terms");
    if (flags.needsTerms)
        return path == terms ? std::nullopt : std::optional<QString>(terms);
    if (path == terms)
        return QStringLiteral("/");

    if (path == u"/login" || path == u"/signup" || path.startsWith(u"/invite/"))
        return QStringLiteral("/");
    return std::nullopt;
}
