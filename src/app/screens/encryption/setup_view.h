#pragma once

#include "crypto/e2ee_records.h"

// What the encryption set-up gate shows.
enum class SetupView {
    onboarding,  // the new account's onboarding, in place of the whole screen
    secretCode,  // only the secret code is missing
    waiting,     // this device waits to be approved by another one
    keys,        // the keys must be created, or the recovery key saved
};

struct SetupFacts {
    bool needsOnboarding = false;
    bool needsE2EESetup = false;
    bool needsSecretCode = false;
    E2EEStatus status = E2EEStatus::unknown;
};

// The first that applies: onboarding unless waiting for approval; the secret
// code when only it is missing; waiting; the key view.
SetupView setupViewFor(const SetupFacts &facts);
