#pragma once

class AppState;
namespace toolkit {
class RouterView;
}

// Builds the pages of the chats section: "/", "/c/:id", "/assistant", "/locked", "/archived".
void mountChatScreens(toolkit::RouterView &view, AppState &state);
