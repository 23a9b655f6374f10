#pragma once

class AppState;
class LockAccess;
namespace toolkit {
class RouterView;
}

// Builds the account pages of the settings section: the entries on
// "/settings" that lead to them, and "/settings/email",
// "/settings/passkeys" and "/settings/two-factor".
void mountAccountPages(toolkit::RouterView &view, AppState &state, LockAccess &access);
