/*
 * Maps a fixed set of link ids to a title, an icon and a destination, and tells from the current
 * state whether a link is offered and what its subtitle says. Table lookups go through specOf(),
 * whose null result leads to the fallbacks for foreign ids. openHelpLink() does not check
 * availability, so that is up to whoever shows the link. A new id needs a row in the table and,
 * unless that row names a settings entry, a branch in openHelpLink().
 */
#include "screens/help/help_links.h"

#include "api/me.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/auth/app_auth_state.h"
#include "screens/encryption/e2ee_screen.h"
#include "screens/help/assistant_parts.h"
#include "screens/help/contact_team_page.h"
#include "screens/help/help_open.h"
#include "screens/settings/settings_registry.h"
#include "screens/terms/legal_page.h"
#include "state/app_state.h"
#include "storage/preferences.h"

#include <QHash>
#include <QPointer>

namespace {

// Holds plain C strings, here literals that last as long as the program; they become QStrings on
// use.
struct LinkSpec {
    const char *titleKey;
    const char *icon;
    // The settings registry entry that opens the link's page, when one does.
    const char *entry = nullptr;
};

// Built on the first call and const from then on, so pointers into it stay valid while the program
// runs. A row with two values leaves entry null, which sends openHelpLink() on to its branches by
// id.
const QHash<QString, LinkSpec> &links() {
    static const QHash<QString, LinkSpec> table{
        {QStringLiteral("password"), {"password_title", "password", "password"}},
        {QStringLiteral("passkeys"), {"passkeys_title", "key", "passkeys"}},
        {QStringLiteral("two_factor"), {"two_factor", "shield", "two_factor"}},
        {QStringLiteral("devices"), {"devices", "devices", "devices"}},
        {QStringLiteral("security_settings"), {"security_title", "shield", "security"}},
        {QStringLiteral("qr_code"), {"qr_code", "qr_code", "qr_code"}},
        {QStringLiteral("export"), {"export", "download", "export"}},
        {QStringLiteral("data_used"), {"data_used", "import_export", "data_used"}},
        {QStringLiteral("e2ee"), {"e2ee_title", "lock"}},
        {QStringLiteral("profile"), {"profile", "person", "profile"}},
        {QStringLiteral("email"), {"email", "email", "email"}},
        {QStringLiteral("app_lock"), {"app_lock", "fingerprint", "app_lock"}},
        {QStringLiteral("secret_code"), {"secret_code", "pin", "secret_code"}},
        {QStringLiteral("blocked"), {"blocked_users", "block", "blocked"}},
        {QStringLiteral("privacy_settings"), {"settings_group_privacy", "lock", "privacy"}},
        {QStringLiteral("chats_settings"), {"conversations", "chat_bubble", "chats"}},
        {QStringLiteral("calls_settings"), {"calls_title", "call", "calls"}},
        {QStringLiteral("notifications"), {"notifications", "notifications", "notifications"}},
        {QStringLiteral("appearance"), {"appearance", "palette", "appearance"}},
        {QStringLiteral("swipe"), {"swipe_title", "swipe", "swipe"}},
        {QStringLiteral("storage"), {"storage_device", "data_usage", "storage"}},
        {QStringLiteral("permissions"), {"perm_title", "admin_panel_settings", "permissions"}},
        {QStringLiteral("delete_account"), {"delete_account", "person_remove", "delete_account"}},
        {QStringLiteral("contacts"), {"contacts", "group"}},
        {QStringLiteral("add_contact"), {"add_contact_title", "person_add"}},
        {QStringLiteral("new_group"), {"new_group", "group_add"}},
        {QStringLiteral("locked"), {"locked_chats", "lock"}},
        {QStringLiteral("archived"), {"archived_chats", "archive"}},
        {QStringLiteral("assistant"), {"assistant", "forum"}},
        {QStringLiteral("help"), {"help", "help_outline"}},
        {QStringLiteral("team"), {"contact_title", "email"}},
        {QStringLiteral("privacy"), {"privacy_policy", "policy"}},
        {QStringLiteral("terms"), {"terms_of_use", "description"}},
        {QStringLiteral("about"), {"about", "info_outline", "about"}},
    };
    return table;
}

// Null means that the id is not in the table; callers test for that before they read a field.
const LinkSpec *specOf(const QString &id) {
    const auto found = links().constFind(id);
    return found == links().constEnd() ? nullptr : &*found;
}

QString text(AppState &state, const char *key, const l10n::Params &params = {}) {
    return l10n::trLang(state.locale(), QString::fromLatin1(key), params);
}

// A preference with no stored value counts as false.
bool preference(AppState &state, const char *key) {
    return state.prefs().getBool(QString::fromLatin1(key)).value_or(false);
}

// The legal pages read the state through the signed-out screens' view of it;
// one such view lives with the state, as the pages may outlive their opening.
QCoro::Task<> openLegalFor(QWidget *context, AppState &state, QString kind) {
    // Only direct children are searched. The view made below has the state as its parent, so later
    // calls find and reuse it, and it is deleted along with the state.
    auto *auth = state.findChild<AppAuthState *>(QString(), Qt::FindDirectChildrenOnly);
    if (!auth)
        auth = new AppAuthState(state, &state);
    co_await openLegal(context, *auth, std::move(kind));
}

}  // namespace

bool isHelpLink(const QString &id) { return specOf(id) != nullptr; }

QString helpLinkTitleKey(const QString &id) {
    const LinkSpec *spec = specOf(id);
    return spec ? QString::fromLatin1(spec->titleKey) : id;
}

QString helpLinkIcon(const QString &id) {
    const LinkSpec *spec = specOf(id);
    return QString::fromLatin1(spec ? spec->icon : "arrow_forward");
}

// Ids without a rule of their own are available whatever the state, signed in or not.
bool helpLinkAvailable(AppState &state, const QString &id) {
    const LinkSpec *spec = specOf(id);
    if (!spec)
        return false;
    // Both have a table row, so isHelpLink() holds for them and openHelpLink() would open their
    // entries, but they are reported as unavailable.
    if (id == u"swipe" || id == u"permissions")
        return false;
    if (id == u"passkeys")
        return state.passkeysOffered();
    // While the status is unknown the link is held back, so a tile made after this check does not
    // warn that encryption is off before the real status is known.
    if (id == u"e2ee")
        return state.e2ee().status() != E2EEStatus::unknown;
    if (id == u"assistant")
        return state.assistantAvailable();
    return true;
}

// Each id with a subtitle has its own block that returns; the second value of the result marks a
// warning. Texts are translated on each call, so the caller has to ask again after a change of
// state or language.
std::optional<HelpLinkSubtitle> helpLinkState(AppState &state, const QString &id) {
    const std::optional<Me> &me = state.me();
    if (!me)
        return std::nullopt;
    if (id == u"two_factor") {
        // Tested first, so an account with both methods shows as on; the warning is left for an
        // account with neither.
        if (me->totpEnabled)
            return HelpLinkSubtitle{text(state, "two_factor_on")};
        if (me->loginEmailCode())
            return HelpLinkSubtitle{text(state, "two_factor_by_email")};
        return HelpLinkSubtitle{text(state, "two_factor_off_recommended"), true};
    }
    if (id == u"e2ee") {
        switch (state.e2ee().status()) {
        case E2EEStatus::ready:
            return HelpLinkSubtitle{text(state, "e2ee_status_ready_short")};
        case E2EEStatus::waitingApproval:
            return HelpLinkSubtitle{text(state, "e2ee_status_waiting_short"), true};
        // Takes each status but the two above, unknown included.
        default:
            return HelpLinkSubtitle{text(state, "assistant_e2ee_off"), true};
        }
    }
    if (id == u"app_lock") {
        if (!state.appLock())
            return HelpLinkSubtitle{text(state, "app_lock_off_sub")};
        // The delay picks the translation key: a delay of 5 asks for "app_lock_after_5". The
        // translated result then fills the "delay" placeholder of "app_lock_on_sub".
        const QString delay = l10n::trLang(state.locale(), QStringLiteral("app_lock_after_%1").arg(state.appLockDelay()));
        return HelpLinkSubtitle{text(state, "app_lock_on_sub", {{QStringLiteral("delay"), delay}})};
    }
    if (id == u"secret_code") {
        if (state.hasLockCode())
            return HelpLinkSubtitle{text(state, "secret_code_set")};
        return HelpLinkSubtitle{text(state, "secret_code_unset"), true};
    }
    if (id == u"notifications") {
        // Outranks "notif_private": with both set, the subtitle is the warning that notifications
        // are off.
        if (preference(state, "notif_off"))
            return HelpLinkSubtitle{text(state, "notifications_sub_off"), true};
        if (preference(state, "notif_private"))
            return HelpLinkSubtitle{text(state, "notifications_sub_private")};
        return HelpLinkSubtitle{text(state, "notifications_sub")};
    }
    if (id == u"team")
        return HelpLinkSubtitle{text(state, "assistant_help_team")};
    return std::nullopt;
}

// The id and the question come by value, so the coroutine owns them across its suspensions even
// when the tile that started it is gone. A settings entry in the table decides before the branches
// by id are tried. Branches that route end as soon as the route is queued, while the awaiting ones
// last as long as the awaited task.
QCoro::Task<> openHelpLink(QWidget *context, AppState &state, QString id, QString question) {
    const LinkSpec *spec = specOf(id);
    if (!spec || !context)
        co_return;
    if (spec->entry) {
        co_await settingsEntry(QString::fromLatin1(spec->entry)).open(context, state);
    } else if (id == u"e2ee") {
        co_await openE2EEScreen(context, state);
    } else if (id == u"contacts" || id == u"locked" || id == u"archived") {
        // The id doubles as the path: "locked" becomes "/locked".
        leaveForRoute(context, QLatin1Char('/') + id, RouteStep::go);
    } else if (id == u"add_contact") {
        leaveForRoute(context, QStringLiteral("/contacts/add"), RouteStep::push);
    } else if (id == u"new_group") {
        leaveForRoute(context, QStringLiteral("/new-group"), RouteStep::push);
    } else if (id == u"assistant") {
        co_await pushHelpPage(context, new AssistantInfoPage(state));
    } else if (id == u"help") {
        co_await openHelp(context, state);
    } else if (id == u"team") {
        // Without a question the subject stays unset; with one it is preset to "technical" and the
        // question goes along as the message.
        std::optional<QString> subject;
        if (!question.isEmpty())
            subject = QStringLiteral("technical");
        co_await openContactTeam(context, state, subject, question);
    } else if (id == u"privacy" || id == u"terms") {
        co_await openLegalFor(context, state, id);
    }
}

QString helpArticleIcon(const QString &name) {
    // Split into a list once, on the first call, and reused afterwards.
    static const QStringList known =
        QStringLiteral("password help shield key devices phonelink_erase phonelink_setup vpn_key email person "
                       "directions_car person_remove lock verified pin fingerprint block flag gavel timer delete "
                       "touch_app attach_file search archive group person_add call notifications notifications_off "
                       "volume_off palette storage error key_off download qr_code policy forum mail info payments "
                       "security star straighten done_all favorite report cloud_off ios_share visibility_off "
                       "photo_library")
            .split(u' ');
    // Has to come before the lookup: the list holds "mail" too, so the name would otherwise be
    // returned unchanged instead of as "email".
    if (name == u"mail")
        return QStringLiteral("email");
    return known.contains(name) ? name : QStringLiteral("help_outline");
}
