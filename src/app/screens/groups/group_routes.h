#pragma once

class AppState;
namespace toolkit {
class RouterView;
}

// The group pages: "/new-group" and a group's information page "/c/:id/info".
void mountGroupScreens(toolkit::RouterView &view, AppState &state);
