/*
 * Registers page builders that run when a route is opened, each wrapping its screen in ParentBack.
 * The two contacts pages also sit inside an AppShell marked with the contacts section, while the
 * new-chat and contact-link pages go without one.
 */
#include "screens/contacts/contacts_routes.h"

#include "screens/contacts/add_contact_screen.h"
#include "screens/contacts/contacts_screen.h"
#include "screens/new_chat/new_chat_screen.h"
#include "screens/settings/contact_link/contact_link_page.h"
#include "toolkit/router_view.h"
#include "widgets/app_shell.h"
#include "widgets/parent_back.h"

// The builders keep the state and view by reference and the router as a plain pointer, so these
// must outlive the registered routes.
void mountContactsScreens(toolkit::RouterView &view, AppState &state) {
    toolkit::Router *router = view.router();
    view.setBuilder(QStringLiteral("/contacts"), [&state, router](const toolkit::RouteMatch &) -> QWidget * {
        return new ParentBack(new AppShell(state, router, ShellSection::contacts, new ContactsScreen(state, router)), router);
    });
    view.setBuilder(QStringLiteral("/contacts/add"), [&state, router](const toolkit::RouteMatch &) -> QWidget * {
        return new ParentBack(new AppShell(state, router, ShellSection::contacts, new AddContactScreen(state, router)), router);
    });
    view.setBuilder(QStringLiteral("/new-chat"), [&state, &view, router](const toolkit::RouteMatch &) -> QWidget * {
        // The sheet lies over a dimmed picture of the page it was opened from.
        QWidget *beneath = router->canPop() ? view.currentPage() : nullptr;
        // The grab is a still image taken while the page is built. With nothing to pop, an empty
        // pixmap is passed instead.
        return new ParentBack(new NewChatPage(state, router, beneath ? beneath->grab() : QPixmap()), router);
    });
    view.setBuilder(QStringLiteral("/add/:token"), [&state, router](const toolkit::RouteMatch &match) -> QWidget * {
        return new ParentBack(new ContactLinkPage(state, router, match.params.value(QStringLiteral("token"))), router);
    });
}
