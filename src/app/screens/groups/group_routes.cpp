#include "screens/groups/group_routes.h"

#include "screens/groups/group_info_screen.h"
#include "screens/groups/new_group_screen.h"
#include "screens/home/home_screen.h"
#include "toolkit/router_view.h"
#include "widgets/app_shell.h"
#include "widgets/parent_back.h"

// Sub-pages with a way back: the rail of wide windows stays, the floating tab
// bar of small ones would cover their ends.
void mountGroupScreens(toolkit::RouterView &view, AppState &state) {
    toolkit::Router *router = view.router();
    view.setBuilder(QStringLiteral("/new-group"), [&state, router](const toolkit::RouteMatch &) -> QWidget * {
        return new ParentBack(new AppShell(state, router, ShellSection::chats, new NewGroupScreen(state, router), true), router);
    });
    view.setBuilder(QStringLiteral("/c/:id/info"), [&state, router](const toolkit::RouteMatch &match) -> QWidget * {
        // An id that does not read as a number names no conversation: the empty page.
        const qint64 id = conversationIdParam(match.params.value(QStringLiteral("id"))).value_or(0);
        return new ParentBack(new AppShell(state, router, ShellSection::chats, new GroupInfoScreen(state, router, id), true), router);
    });
}
