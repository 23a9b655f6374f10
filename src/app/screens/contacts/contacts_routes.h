#pragma once

class AppState;
namespace toolkit {
class RouterView;
}

// The pages of the contacts section: "/contacts" and "/contacts/add".
void mountContactsScreens(toolkit::RouterView &view, AppState &state);
