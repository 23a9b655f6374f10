#pragma once

#include <QString>

#include <optional>

// What the redirect guard reads of the application state.
struct GuardFlags {
    bool ready = false;
    bool loggedIn = false;
    bool needsE2EESetup = false;
    bool needsSecretCode = false;
    bool needsOnboarding = false;
    bool needsTerms = false;
};

// Pages reachable while signed out.
bool isPublicPath(const QString &path);

// Where a location (its path, without query) must go instead, or none to stay:
// signed-out users to the log-in, signed-in users through the set-up and the
// terms before anything else, and away from the signed-out pages. Every
// answer is a path that the same rules accept, so no chain loops.
std::optional<QString> redirectFor(const QString &path, const GuardFlags &flags);
