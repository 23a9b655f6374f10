/*
 * Holds the static table of settings places and the factories that fill it. buildRegistry makes
 * each entry with pageEntry or actionEntry; pages come from built, page, ownBackPage, a function
 * or a lambda, and actions from goTo and pushRoute. The table is made on the first settingsEntries
 * call and keeps no AppState: builders and rules receive the state when they are called, so one
 * table serves changing conditions. settingsEntry returns references into that same list.
 */
#include "screens/settings/settings_registry.h"

#include "api/json.h"
#include "api/me.h"
#include "api/privacy_choices.h"
#include "calls/ui/call_settings_page.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/account/change_email_page.h"
#include "screens/account/passkeys_page.h"
#include "screens/account/two_factor_screen.h"
#include "screens/help/help_screen.h"
#include "screens/lock/app_lock_access.h"
#include "screens/root/root_view.h"
#include "screens/settings/about/about_page.h"
#include "screens/settings/account/account_settings_page.h"
#include "screens/settings/account/delete_account_page.h"
#include "screens/settings/account/export_page.h"
#include "screens/settings/appearance/appearance_settings_page.h"
#include "screens/settings/chats/chats_settings_page.h"
#include "screens/settings/chats/quick_reactions_page.h"
#include "screens/settings/chats/swipe_settings_page.h"
#include "screens/settings/chats/text_size_page.h"
#include "screens/settings/chats/wallpaper_page.h"
#include "screens/settings/contact_link/contact_qr_page.h"
#include "screens/settings/devices/devices_page.h"
#include "screens/settings/notifications/notification_settings_page.h"
#include "screens/settings/notifications/quiet_hours_page.h"
#include "screens/settings/permissions/permissions_page.h"
#include "screens/settings/privacy/blocked_users_page.h"
#include "screens/settings/privacy/presence_page.h"
#include "screens/settings/privacy/privacy_settings_page.h"
#include "screens/settings/privacy/secret_code_page.h"
#include "screens/settings/profile/profile_settings_page.h"
#include "screens/settings/security/app_lock_page.h"
#include "screens/settings/security/password_page.h"
#include "screens/settings/security/security_settings_page.h"
#include "screens/settings/security_check_page.h"
#include "screens/settings/settings_rows.h"
#include "screens/settings/status/status_page.h"
#include "screens/settings/storage/data_usage_page.h"
#include "screens/settings/storage/storage_by_chat_page.h"
#include "screens/settings/storage/storage_settings_page.h"
#include "state/app_state.h"
#include "toolkit/router.h"
#include "widgets/settings_page.h"
#include "widgets/settings_stack.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <stdexcept>

namespace {

using Rule = std::function<std::optional<bool>(AppState &)>;

using Builder = std::function<QWidget *(AppState &)>;

// Page needs a constructor that accepts an AppState reference alone; PermissionsPage takes a
// second argument and so has its own function. Each call makes a new page without a parent, which
// the caller must place in a stack or delete, as openSettings does.
template <typename Page>
Builder built() {
    return [](AppState &state) -> QWidget * { return new Page(state); };
}

// The pages by their title key. Until a page is built, its entries open a
// page with its title alone.
Builder page(const char *titleKey) {
    // Filled on the first call and shared by later ones. The lookup runs while the registry is
    // being built, not on a tap, so an entry keeps the builder found then.
    static const QHash<QString, Builder> pages{
        {QStringLiteral("profile"), built<ProfileSettingsPage>()},
        {QStringLiteral("account_title"), built<AccountSettingsPage>()},
        {QStringLiteral("export"), built<ExportPage>()},
        {QStringLiteral("delete_account"), built<DeleteAccountPage>()},
        {QStringLiteral("security_title"), built<SecuritySettingsPage>()},
        {QStringLiteral("password_title"), built<PasswordPage>()},
        {QStringLiteral("settings_group_privacy"), built<PrivacySettingsPage>()},
        {QStringLiteral("privacy_presence"), built<PresencePage>()},
        {QStringLiteral("app_lock"), built<AppLockPage>()},
        {QStringLiteral("secret_code"), built<SecretCodePage>()},
        {QStringLiteral("blocked_users"), built<BlockedUsersPage>()},
        {QStringLiteral("devices"), built<DevicesPage>()},
        {QStringLiteral("storage_device"), built<StorageSettingsPage>()},
        {QStringLiteral("storage_by_chat"), built<StorageByChatPage>()},
        {QStringLiteral("data_used"), built<DataUsagePage>()},
        {QStringLiteral("calls_title"), built<CallSettingsPage>()},
    };
    const QString key = QString::fromLatin1(titleKey);
    if (const auto found = pages.constFind(key); found != pages.constEnd())
        return *found;
    // A key absent from the table ends here without an error, a misspelt one included. The e2ee
    // entry, for example, passes e2ee_title, which has no line above, and gets an empty page with
    // that title.
    return [key](AppState &) -> QWidget * { return new SettingsPage(l10n::tr(QLocale(), key), {}); };
}

// A page with its own way back and the lock checks it asks for: leaving it
// pops it from the settings stack that holds it, and the checks go with it.
using OwnBackBuilder = std::function<QWidget *(AppState &, LockAccess &, std::function<void()> back)>;
// Adapts a builder with three arguments to the one-argument form that entries hold. Each opening
// gets its own holder and AppLockAccess, so two pages made from one entry share nothing.
std::function<QWidget *(AppState &)> ownBackPage(OwnBackBuilder build) {
    return [build = std::move(build)](AppState &state) {
        // The way back is passed to the page's constructor, before there is a page to point to.
        // The shared holder closes that gap: it is filled after build returns, and until then, or
        // once the page is gone, going back does nothing.
        auto holder = std::make_shared<QPointer<QWidget>>();
        auto *access = new AppLockAccess(state);
        QWidget *page = build(state, *access, [holder] {
            if (SettingsStack *stack = *holder ? SettingsStack::nearest(*holder) : nullptr)
                stack->pop();
        });
        // The page keeps a reference to the access object, so that must outlive it. The destroyed
        // signal comes from the base-class destructor, when the page's own destructor has already
        // finished, and each access is deleted exactly once with its page.
        QObject::connect(page, &QObject::destroyed, [access] { delete access; });
        *holder = page;
        return page;
    };
}

QWidget *twoFactorPage(AppState &state, LockAccess &access, std::function<void()> back) {
    // Needed for the same reason as in ownBackPage: the encryption callback is made before the
    // screen exists and finds the router through it later.
    auto holder = std::make_shared<QPointer<QWidget>>();
    // The encryption set-up is a screen of its own, above the settings.
    const auto encryption = [holder] {
        // The router is looked up at the moment of the call, since the page has no parents to
        // search while it is being built. The push is queued so that the screen's own handler
        // returns first, and the QPointer covers a router that goes away before the event is
        // delivered.
        if (toolkit::Router *router = *holder ? routerOf(*holder) : nullptr)
            QMetaObject::invokeMethod(router, [router = QPointer<toolkit::Router>(router)] {
                if (router)
                    router->push(QStringLiteral("/setup-encryption"));
            }, Qt::QueuedConnection);
    };
    auto *page = new TwoFactorScreen(state, access, std::move(back), encryption);
    *holder = page;
    return page;
}

// Leaves the settings for the route.
std::function<QCoro::Task<>(QWidget *)> goTo(const char *location) {
    // The location is captured in the lambda, not copied into the coroutine frame. That works
    // because the text is read before any suspension; an await placed ahead of the use would need
    // a local copy. Without a RootView around the context, nothing happens.
    return [location = QString::fromLatin1(location)](QWidget *context) -> QCoro::Task<> {
        if (toolkit::Router *router = routerOf(context))
            router->go(location);
        co_return;
    };
}

// Puts the route's screen above the settings.
std::function<QCoro::Task<>(QWidget *)> pushRoute(const char *location) {
    // Differs from goTo in calling push instead of go; the same rule about the captured location
    // applies.
    return [location = QString::fromLatin1(location)](QWidget *context) -> QCoro::Task<> {
        if (toolkit::Router *router = routerOf(context))
            router->push(location);
        co_return;
    };
}

QWidget *permissionsPage(AppState &state) { return new PermissionsPage(state, PermissionSource::system()); }

// False while the state holds no privacy data, so the entries with this rule depend on that data
// being present. The answer can change between calls, because nothing is cached.
const Rule _privacy = [](AppState &state) -> std::optional<bool> { return state.privacy().has_value(); };

// Tests that the raw data contains the key, not what it is set to; missing privacy data gives
// false. Only the pointer is captured, so the key must be a string literal or live as long as the
// registry.
Rule privacyHolds(const char *key) {
    return [key](AppState &state) -> std::optional<bool> {
        return state.privacy() && state.privacy()->raw().contains(key);
    };
}

// Both a missing profile and a count of 0 give false; a count of 1 or more gives true. The terms
// and privacy_policy entries share this rule.
const Rule termsRequired = [](AppState &state) -> std::optional<bool> {
    return state.me() && state.me()->termsRequired() > 0;
};

// Facilities of other platforms: listed in the registry, never available here.
const Rule never = [](AppState &) -> std::optional<bool> { return false; };

// The base form that the other overload ends in. A lambda or a Builder as fifth argument selects
// this one, a string literal the one below.
SettingsEntry pageEntry(const char *id, const char *parent, const char *titleKey, const char *icon,
                        std::function<QWidget *(AppState &)> builder, Rule rule = {}, bool guarded = false) {
    // The values are positional and the icon comes before the title key, unlike in the parameters.
    // The first four are all QString, so a swap would compile unnoticed. The empty sixth value is
    // the action, which page entries lack.
    return {QString::fromLatin1(id),     QString::fromLatin1(icon), QString::fromLatin1(titleKey),
            QString::fromLatin1(parent), std::move(builder),        {},
            guarded,                     std::move(rule)};
}

// The titleKey names the row and pageTitleKey picks the page, and the two may differ: receipts is
// titled privacy_receipts but opens the page of settings_group_privacy, where its setting belongs.
SettingsEntry pageEntry(const char *id, const char *parent, const char *titleKey, const char *icon,
                        const char *pageTitleKey, Rule rule = {}, bool guarded = false) {
    return pageEntry(id, parent, titleKey, icon, page(pageTitleKey), std::move(rule), guarded);
}

// Leaves the page builder empty. SettingsScreen::openEntry tests for that and sends such entries
// through openSettingsEntry even when a pane is shown. Action entries are unguarded and carry no
// rule.
SettingsEntry actionEntry(const char *id, const char *parent, const char *titleKey, const char *icon,
                          std::function<QCoro::Task<>(QWidget *)> action) {
    return {QString::fromLatin1(id), QString::fromLatin1(icon), QString::fromLatin1(titleKey),
            QString::fromLatin1(parent), {}, std::move(action), false, {}};
}

QList<SettingsEntry> buildRegistry() {
    // The rules in this function are lambdas and not values because the registry is built once,
    // while passkey support, encryption status and the database can change afterwards.
    const Rule passkeys = [](AppState &state) -> std::optional<bool> { return state.passkeysOffered(); };
    const Rule encryptionKnown = [](AppState &state) -> std::optional<bool> {
        return state.e2ee().status() != E2EEStatus::unknown;
    };
    const Rule storeOpen = [](AppState &state) -> std::optional<bool> { return state.db() != nullptr; };
    // Gives the last argument a readable name. It follows the rule, so an entry without a rule has
    // to pass {} in between, as password does.
    constexpr bool guarded = true;
    // Order matters: it is the listing order, and children follow their parent. The second
    // argument is the parent's id, empty at the top level, and there are only two levels. Ids must
    // be unique, because the lookup stops at the first match. For example, password sits under
    // security, shows the title password_title, opens PasswordPage and is guarded. No top-level
    // entry is guarded, and SettingsScreen::applyLayout relies on it: it builds the selected
    // top-level page without a confirmation.
    return {
        pageEntry("profile", "", "profile", "person_outline", "profile"),
        pageEntry("qr_code", "profile", "qr_code", "qr_code", [](AppState &state) { return new ContactQrPage(state); }),
        pageEntry("security_check", "", "security_check", "checklist",
                  [](AppState &state) { return new SecurityCheckPage(state); }),
        pageEntry("account", "", "account_title", "manage_accounts", "account_title"),
        pageEntry("email", "account", "email", "mail_outline", ownBackPage([](AppState &state, LockAccess &, auto back) {
                      // This screen takes no lock access, so the lambda leaves that parameter
                      // unnamed; ownBackPage still creates the object and deletes it with the
                      // page.
                      return changeEmailScreen(state, std::move(back));
                  }), {}, guarded),
        pageEntry("export", "account", "export", "download", "export"),
        pageEntry("terms", "account", "terms_of_use", "description", "terms_of_use", termsRequired),
        pageEntry("privacy_policy", "account", "privacy_policy", "policy", "privacy_policy", termsRequired),
        pageEntry("delete_account", "account", "delete_account", "delete_outline", "delete_account", {}, guarded),
        pageEntry("security", "", "security_title", "shield", "security_title"),
        pageEntry("password", "security", "password_title", "password", "password_title", {}, guarded),
        pageEntry("passkeys", "security", "passkeys_title", "key", ownBackPage([](AppState &state, LockAccess &access, auto back) {
                      // The page receives the access by reference and does not own it; ownBackPage
                      // keeps it alive for as long as the page exists.
                      return new PasskeysPage(state, access, std::move(back));
                  }), passkeys),
        pageEntry("two_factor", "security", "two_factor", "verified_user", ownBackPage(twoFactorPage)),
        pageEntry("login_alert", "security", "login_alert", "mark_email_unread", "security_title",
                  privacyHolds("login_alert")),
        pageEntry("key_changes", "security", "key_changes", "vpn_key", "security_title"),
        pageEntry("e2ee", "security", "e2ee_title", "enhanced_encryption", "e2ee_title", encryptionKnown),
        pageEntry("privacy", "", "settings_group_privacy", "lock_outline", "settings_group_privacy"),
        pageEntry("presence", "privacy", "privacy_presence", "schedule", "privacy_presence", _privacy),
        pageEntry("photo", "privacy", "privacy_photo", "account_circle", "settings_group_privacy", _privacy),
        pageEntry("status", "privacy", "privacy_status", "chat_bubble_outline", "settings_group_privacy", _privacy),
        pageEntry("receipts", "privacy", "privacy_receipts", "done_all", "settings_group_privacy", _privacy),
        pageEntry("typing", "privacy", "privacy_typing", "edit", "settings_group_privacy", _privacy),
        pageEntry("ephemeral", "privacy", "privacy_ephemeral", "timer", "settings_group_privacy", _privacy),
        pageEntry("groups", "privacy", "privacy_groups", "groups", "settings_group_privacy", _privacy),
        pageEntry("who_calls", "privacy", "calls_title", "call", "settings_group_privacy", _privacy),
        pageEntry("app_lock", "privacy", "app_lock", "fingerprint", "app_lock"),
        pageEntry("secret_code", "privacy", "secret_code", "pin", "secret_code"),
        actionEntry("locked", "privacy", "locked_chats", "lock_person", goTo("/locked")),
        pageEntry("blocked", "privacy", "blocked_users", "block", "blocked_users"),
        pageEntry("hide_content", "privacy", "hide_content", "visibility_off", "settings_group_privacy", never),
        pageEntry("private_keyboard", "privacy", "private_keyboard", "keyboard_hide", "settings_group_privacy", never),
        pageEntry("devices", "", "devices", "devices", "devices"),
        pageEntry("sign_out_others", "devices", "sign_out_others", "logout", "devices"),
        pageEntry("chats", "", "conversations", "chat_bubble", built<ChatsSettingsPage>()),
        pageEntry("starred", "chats", "starred_title", "star_outline", "starred_title"),
        pageEntry("wallpaper", "chats", "wallpaper", "wallpaper", built<WallpaperPage>()),
        pageEntry("text_size", "chats", "text_size", "format_size", built<TextSizePage>()),
        pageEntry("quick_reactions", "chats", "quick_reactions", "add_reaction", built<QuickReactionsPage>()),
        pageEntry("enter_sends", "chats", "enter_sends", "keyboard_return", built<ChatsSettingsPage>()),
        pageEntry("swipe", "chats", "swipe_title", "swipe", built<SwipeSettingsPage>(), never),
        pageEntry("hd_videos", "chats", "hd_videos", "hd", built<ChatsSettingsPage>(), never),
        pageEntry("gif_autoplay", "chats", "gif_autoplay", "gif", built<ChatsSettingsPage>()),
        // Saving to the device's photo gallery is not offered on this platform.
        pageEntry("gallery", "chats", "gallery_save", "photo_library", built<ChatsSettingsPage>(), never),
        pageEntry("gallery_ios", "chats", "gallery_save_ios", "photo_library", built<ChatsSettingsPage>(), never),
        pageEntry("keep_archived", "chats", "keep_archived", "inventory_2", built<ChatsSettingsPage>(),
                  privacyHolds("keep_archived")),
        actionEntry("archived", "chats", "archived_chats", "archive", goTo("/archived")),
        pageEntry("notifications", "", "notifications", "notifications_none", built<NotificationSettingsPage>()),
        pageEntry("notif_private", "notifications", "notif_private", "visibility_off", built<NotificationSettingsPage>()),
        pageEntry("notify_direct", "notifications", "notify_direct", "chat_bubble_outline", built<NotificationSettingsPage>()),
        pageEntry("notify_groups", "notifications", "notify_groups", "groups", built<NotificationSettingsPage>()),
        pageEntry("notify_reactions", "notifications", "notify_reactions", "add_reaction", built<NotificationSettingsPage>()),
        pageEntry("notify_sound", "notifications", "notify_sound", "music_note", built<NotificationSettingsPage>()),
        pageEntry("notify_sound_android", "notifications", "notify_sound_vibrate", "music_note", built<NotificationSettingsPage>(),
                  never),
        pageEntry("quiet_hours", "notifications", "quiet_hours", "bedtime", built<QuietHoursPage>()),
        pageEntry("icon_badge", "notifications", "icon_badge", "looks_one", built<NotificationSettingsPage>(), never),
        pageEntry("autostart", "notifications", "autostart", "power_settings_new", built<NotificationSettingsPage>()),
        pageEntry("calls", "", "calls_title", "call", "calls_title"),
        pageEntry("call_relay", "calls", "call_relay", "alt_route", "calls_title"),
        pageEntry("call_low_data", "calls", "call_low_data", "data_saver_on", "calls_title"),
        pageEntry("ringtone", "calls", "notif_ringtone_vibrate", "ring_volume", "calls_title", never),
        pageEntry("handsfree", "calls", "handsfree_section", "directions_car", "calls_title"),
        pageEntry("appearance", "", "appearance", "palette", built<AppearanceSettingsPage>()),
        pageEntry("theme", "appearance", "theme", "brightness_medium", built<AppearanceSettingsPage>()),
        pageEntry("accent", "appearance", "accent", "palette", built<AppearanceSettingsPage>()),
        pageEntry("language", "appearance", "language", "language", built<AppearanceSettingsPage>()),
        pageEntry("decor", "appearance", "seasonal_decor", "celebration", built<AppearanceSettingsPage>()),
        pageEntry("reduce_motion", "appearance", "reduce_motion", "motion_photos_off", built<AppearanceSettingsPage>()),
        pageEntry("storage", "", "storage_device", "data_usage", "storage_device"),
        pageEntry("storage_by_chat", "storage", "storage_by_chat", "pie_chart", "storage_by_chat", storeOpen),
        pageEntry("data_used", "storage", "data_used", "import_export", "data_used"),
        pageEntry("auto_download", "storage", "auto_download", "download_for_offline", "storage_device"),
        pageEntry("cache", "storage", "storage_limit", "sd_card", "storage_device"),
        pageEntry("permissions", "", "perm_title", "app_settings_alt", permissionsPage, never),
        actionEntry("invite", "", "add_contact_title", "person_add", pushRoute("/contacts/add")),
        pageEntry("help", "", "help", "help_outline", [](AppState &state) { return new HelpScreen(state); }),
        pageEntry("about", "", "about", "info_outline", [](AppState &state) { return new AboutPage(state); }),
        pageEntry("service_status", "about", "svc_status", "monitor_heart", [](AppState &state) { return new StatusPage(state); }),
    };
}

} // namespace

// The local static is initialised on the first call. The rules above are copied into the entries
// then, so the first call must come after this file's globals are initialised, not from another
// file's static initialiser. The list is const, and references to its entries stay valid across
// suspensions, as openInPane needs.
const QList<SettingsEntry> &settingsEntries() {
    static const QList<SettingsEntry> entries = buildRegistry();
    return entries;
}

// A linear scan by exact id. An unknown id is a programming error and throws; openSettingsEntry
// and openEntry look the entry up before their task exists, so the exception reaches their caller
// and not the task's log.
const SettingsEntry &settingsEntry(const QString &id) {
    for (const SettingsEntry &entry : settingsEntries())
        if (entry.id == id)
            return entry;
    throw std::invalid_argument("no settings entry with the id " + id.toStdString());
}
