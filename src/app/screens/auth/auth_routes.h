#pragma once

class AuthState;
namespace toolkit {
class Router;
class RouterView;
} // namespace toolkit

// Mounts the signed-out screens and the terms screen on their routes:
// "/login", "/signup", "/forgot", "/reset-password/:token", "/invite/:code" and "/terms".
void mountAuthRoutes(toolkit::RouterView &view, toolkit::Router &router, AuthState &state);
