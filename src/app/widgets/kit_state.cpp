/*
 * Keeps the installed state in a QPointer, which turns null when it is destroyed.
 */
#include "widgets/kit_state.h"

#include <QPointer>

namespace {
QPointer<KitState> &installed() {
    static QPointer<KitState> state;
    return state;
}
} // namespace

KitState *KitState::current() { return installed(); }
void KitState::setCurrent(KitState *state) { installed() = state; }
