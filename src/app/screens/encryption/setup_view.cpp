/*
 * Maps the set-up facts to one view by ordered tests; no flags and an unknown status give the key
 * view.
 */
#include "screens/encryption/setup_view.h"

SetupView setupViewFor(const SetupFacts &facts) {
    if (facts.needsOnboarding && facts.status != E2EEStatus::waitingApproval)
        return SetupView::onboarding;
    if (!facts.needsE2EESetup && facts.needsSecretCode)
        return SetupView::secretCode;
    if (facts.status == E2EEStatus::waitingApproval)
        return SetupView::waiting;
    return SetupView::keys;
}
