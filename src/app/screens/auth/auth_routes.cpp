/*
 * Ties each route pattern to a function that makes its screen when the route is shown. Each screen
 * is new for its match and wrapped in `ParentBack` with the router. Path parameters and the value
 * handed along with a navigation are turned into constructor arguments here.
 */
#include "screens/auth/auth_routes.h"

#include "screens/auth/login_screen.h"
#include "screens/auth/password_screens.h"
#include "screens/auth/register_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/terms/terms_screen.h"
#include "toolkit/router_view.h"
#include "widgets/parent_back.h"

void mountAuthRoutes(toolkit::RouterView &view, toolkit::Router &router, AuthState &state) {
    // The builders run after this function has returned, so they copy `page`, a local, and refer
    // only to the caller's router and state, which must outlive them.
    const auto page = [&router](QWidget *screen) { return new ParentBack(screen, &router); };
    view.setBuilder(QStringLiteral("/login"),
                    [&, page](const toolkit::RouteMatch &) { return page(new LoginScreen(state, router)); });
    view.setBuilder(QStringLiteral("/signup"),
                    [&, page](const toolkit::RouteMatch &) { return page(new SignupScreen(state, router)); });
    // A value of another type, or none, gives the form no address; a number 5, say, is not turned
    // into the text "5".
    view.setBuilder(QStringLiteral("/forgot"), [&, page](const toolkit::RouteMatch &match) {
        // The address handed along with the navigation, when it is a text.
        const std::optional<QString> email = match.extra.typeId() == QMetaType::QString
                                                 ? std::optional<QString>(match.extra.toString())
                                                 : std::nullopt;
        return page(new ForgotPasswordScreen(state, router, email));
    });
    view.setBuilder(QStringLiteral("/reset-password/:token"), [&, page](const toolkit::RouteMatch &match) {
        return page(new ResetPasswordScreen(state, router, match.params.value(QStringLiteral("token"))));
    });
    view.setBuilder(QStringLiteral("/invite/:code"), [&, page](const toolkit::RouteMatch &match) {
        return page(new RegisterScreen(state, router, match.params.value(QStringLiteral("code"))));
    });
    view.setBuilder(QStringLiteral("/terms"), [&, page](const toolkit::RouteMatch &) { return page(new TermsScreen(state)); });
}
