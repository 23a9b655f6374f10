/*
 * Registers the page builder for each route of the chats section. A builder runs when the view
 * needs its page and returns a new screen wrapped in ParentBack; the home routes share one builder
 * maker.
 */
#include "screens/home/chat_routes.h"

#include "screens/home/home_screen.h"
#include "screens/home/locked_chats_screen.h"
#include "toolkit/router_view.h"
#include "widgets/parent_back.h"

void mountChatScreens(toolkit::RouterView &view, AppState &state) {
    toolkit::Router *router = view.router();
    // Called at once with the assistant flag, this returns the builder that later receives the
    // match. The builders keep the state by reference and the router by pointer, so both must
    // outlive them.
    const auto home = [&state, router](bool assistant) {
        return [&state, router, assistant](const toolkit::RouteMatch &match) -> QWidget * {
            // Only "/c/:id" has an id parameter; for the other two routes value() gives an empty
            // string.
            const auto id = conversationIdParam(match.params.value(QStringLiteral("id")));
            return new ParentBack(new HomeScreen(state, router, id, assistant), router);
        };
    };
    view.setBuilder(QStringLiteral("/"), home(false));
    view.setBuilder(QStringLiteral("/c/:id"), home(false));
    view.setBuilder(QStringLiteral("/assistant"), home(true));
    view.setBuilder(QStringLiteral("/locked"), [&state, router](const toolkit::RouteMatch &) -> QWidget * {
        return new ParentBack(new LockedChatsScreen(state, router, std::nullopt), router);
    });
    view.setBuilder(QStringLiteral("/archived"), [&state, router](const toolkit::RouteMatch &) -> QWidget * {
        return new ParentBack(new ArchivedChatsScreen(state, router), router);
    });
}
