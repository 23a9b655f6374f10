/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "screens/auth/auth_state.h"

AuthState::~AuthState() = default;
