/*
 * Holds the route table and maps paths to sections of the navigation. The router is constructed
 * with the patterns, and the root view walks the same table to give each route a titled
 * placeholder, so a new entry reaches both. Sections are matched separately by path prefix: a new
 * route outside the known prefixes needs its own test there to get one.
 */
#include "screens/root/routes.h"

const QList<AppRoute> &appRoutes() {
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static const QList<AppRoute> routes{
        {QStringLiteral("/"), QStringLiteral("conversations")},
        {QStringLiteral("/c/:id"), QStringLiteral("conversations")},
        {QStringLiteral("/c/:id/info"), QStringLiteral("group_info")},
        {QStringLiteral("/locked"), QStringLiteral("locked_chats")},
        {QStringLiteral("/archived"), QStringLiteral("archived_chats")},
        {QStringLiteral("/new-group"), QStringLiteral("new_group")},
        {QStringLiteral("/new-chat"), QStringLiteral("new_chat")},
        {QStringLiteral("/contacts"), QStringLiteral("nav_contacts")},
        {QStringLiteral("/calls"), QStringLiteral("calls_title")},
        {QStringLiteral("/contacts/add"), QStringLiteral("add_contact_title")},
        {QStringLiteral("/add/:token"), QStringLiteral("add_contact_title")},
        {QStringLiteral("/invitations"), QStringLiteral("add_contact_title")},
        {QStringLiteral("/settings"), QStringLiteral("nav_settings")},
        {QStringLiteral("/settings/email"), QStringLiteral("email_change_title")},
        {QStringLiteral("/settings/passkeys"), QStringLiteral("passkeys_title")},
        {QStringLiteral("/settings/two-factor"), QStringLiteral("two_factor")},
        {QStringLiteral("/assistant"), QStringLiteral("assistant")},
        {QStringLiteral("/terms"), QStringLiteral("terms_welcome_title")},
        {QStringLiteral("/share"), QStringLiteral("share")},
        {QStringLiteral("/login"), QStringLiteral("login")},
        {QStringLiteral("/signup"), QStringLiteral("signup_title")},
        {QStringLiteral("/setup-encryption"), QStringLiteral("e2ee_setup_title")},
        {QStringLiteral("/forgot"), QStringLiteral("forgot_title")},
        {QStringLiteral("/reset-password/:token"), QStringLiteral("reset_title")},
        {QStringLiteral("/invite/:code"), QStringLiteral("register_title")},
    };
    return routes;
}

QStringList appRoutePatterns() {
    QStringList patterns;
    for (const auto &route : appRoutes())
        patterns << route.pattern;
    return patterns;
}

// Works on concrete paths, not patterns: "/add/abc" belongs to contacts through "/add". Paths such
// as "/" or "/terms" match no prefix and get no section.
std::optional<ShellSection> shellSectionOf(const QString &path) {
    // Matches whole path segments. "/c" covers "/c" and "/c/42" but neither "/calls" nor
    // "/contacts", because the prefix has to be followed by a slash or by nothing; a plain
    // startsWith() would mix these sections up.
    const auto under = [&path](const char *root) {
        const QLatin1String prefix(root);
        return path == prefix || path.startsWith(prefix + u'/');
    };
    if (under("/contacts") || under("/add") || under("/invitations"))
        return ShellSection::contacts;
    if (under("/calls"))
        return ShellSection::calls;
    if (under("/settings"))
        return ShellSection::settings;
    if (under("/c") || under("/new-group") || under("/new-chat") || under("/archived") || under("/locked"))
        return ShellSection::chats;
    return std::nullopt;
}
