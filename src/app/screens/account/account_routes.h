#pragma once

class AppState;
class LockAccess;
namespace toolkit {
class RouterView;
}

// Builds the settings section: the settings screen on "/settings", and the
// account pages at "/settings/email", "/settings/passkeys" and
// "/settings/two-factor".
void mountAccountPages(toolkit::RouterView &view, AppState &state, LockAccess &access);
