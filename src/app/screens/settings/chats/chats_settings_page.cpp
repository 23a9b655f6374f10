/*
 * Builds the cards of the page from the current state and ties each row to what it changes or
 * opens. content() joins the groups from top to bottom; entryLink makes the rows that lead to
 * another page and toggle the switches, both starting from the id of a registry entry. Device
 * switches write straight to DeviceSettings, while the archive switch is an account setting and
 * goes through runChange and setPrivacy. A group that does not apply leaves out its rows, or
 * returns an empty list.
 */
#include "screens/settings/chats/chats_settings_page.h"

#include "api/json.h"
#include "api/privacy_choices.h"
#include "screens/profile/profile_links.h"
#include "screens/settings/chats/swipe_labels.h"
#include "screens/settings/chats/text_size_label.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "widgets/settings_parts.h"

ChatsSettingsPage::ChatsSettingsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("conversations"), {}, parent) {
    setObjectName(QStringLiteral("chats-page"));
    // content() is virtual, and during the base constructor a call to it would not reach this
    // class, so the first build is started here.
    rebuild();
}

// The order of the appends is the order on the page. gestures() may return nothing, in which case
// typing is followed directly by media.
QList<QWidget *> ChatsSettingsPage::content() {
    QList<QWidget *> children = look();
    children.append(typing());
    children.append(gestures());
    children.append(media());
    children.append(new SettingsCard({entryLink(QStringLiteral("starred"),
                                                state().starredIds().empty()
                                                    ? text(QStringLiteral("starred_none"))
                                                    : QString::number(state().starredIds().size()))}));
    children.append(archive());
    return children;
}

SettingsRow *ChatsSettingsPage::entryLink(const QString &id, const QString &value) {
    // The handler takes `id` by value, since it runs on a later tap, when the caller's string is
    // gone.
    return entryRow(state(), id, QStringLiteral("settings-") + id,
                    {.subtitle = value, .chevron = true, .onTap = [this, id] { openEntry(this, state(), id); }});
}

SettingsRow *ChatsSettingsPage::toggle(const QString &id, const QString &subtitle, bool value,
                                       std::function<void(bool)> change) {
    // Title and icon come from the registry entry, so `id` has to name one; the subtitle and the
    // state of the switch come from the caller.
    const SettingsEntry &entry = settingsEntry(id);
    return switchRow({.icon = entry.icon, .title = text(entry.titleKey), .subtitle = subtitle}, value,
                     QStringLiteral("chats-") + id, std::move(change));
}

QList<QWidget *> ChatsSettingsPage::look() {
    AppState &app = state();
    // The test is whether the device holds a list of its own at all, not what is in it; with no
    // list the choice is automatic.
    const QString reactions = app.device().quickReactions() ? QStringLiteral("quick_reactions_chosen")
                                                            : QStringLiteral("quick_reactions_auto");
    return {new SettingsSection(text(QStringLiteral("chats_display"))),
            new SettingsCard({entryLink(QStringLiteral("wallpaper"), wallpaperLabel(QLocale(app.locale()), app.shownWallpaper())),
                              entryLink(QStringLiteral("text_size"), textSizeLabel(app.locale(), app.device().textScale())),
                              entryLink(QStringLiteral("quick_reactions"), text(reactions))})};
}

QList<QWidget *> ChatsSettingsPage::typing() {
    const bool on = state().device().enterSends();
    // The text for the off state takes a `key` argument, filled with Ctrl; the one for the on
    // state takes none.
    const QString subtitle = on ? text(QStringLiteral("enter_sends_on"))
                                : text(QStringLiteral("enter_sends_off"), {{QStringLiteral("key"), QStringLiteral("Ctrl")}});
    return {new SettingsSection(text(QStringLiteral("chats_typing"))),
            new SettingsCard({toggle(QStringLiteral("enter_sends"), subtitle, on,
                                     [this](bool value) { state().device().setEnterSends(value); })})};
}

QList<QWidget *> ChatsSettingsPage::gestures() {
    AppState &app = state();
    // Returning before the section is made drops the heading together with the card, so no empty
    // group remains.
    if (!settingsEntry(QStringLiteral("swipe")).available(app))
        return {};
    const QString value = text(QStringLiteral("swipe_sub"),
                               {{QStringLiteral("right"), text(swipeActionLabelKey(app.swipeRight()))},
                                {QStringLiteral("left"), text(swipeActionLabelKey(app.swipeLeft()))}});
    return {new SettingsSection(text(QStringLiteral("gestures"))),
            new SettingsCard({entryLink(QStringLiteral("swipe"), value)})};
}

// Saving to a photo gallery is offered on no desktop ("gallery" is never
// available), so the media card holds the switches that apply here.
QList<QWidget *> ChatsSettingsPage::media() {
    AppState &app = state();
    DeviceSettings &device = app.device();
    QList<QWidget *> rows;
    // This switch depends on its registry entry being available. The one for GIFs is added
    // regardless, so the card has at least one row.
    if (settingsEntry(QStringLiteral("hd_videos")).available(app))
        rows.append(toggle(QStringLiteral("hd_videos"), text(QStringLiteral("hd_videos_desc")), device.hdVideos(),
                           [this](bool value) { state().device().setHdVideos(value); }));
    rows.append(toggle(QStringLiteral("gif_autoplay"), {}, device.gifAutoplay(),
                       [this](bool value) { state().device().setGifAutoplay(value); }));
    return {new SettingsSection(text(QStringLiteral("chats_media"))), new SettingsCard(rows)};
}

QList<QWidget *> ChatsSettingsPage::archive() {
    AppState &app = state();
    // Three cases: true, false, or no value, either because there are no privacy settings at hand
    // or because they do not hold this one. Without a value the switch is left out, but the link
    // to the archive stays.
    const std::optional<bool> keep = app.privacy() ? app.privacy()->keepArchived() : std::nullopt;
    QList<QWidget *> rows;
    if (keep)
        rows.append(toggle(QStringLiteral("keep_archived"), text(QStringLiteral("keep_archived_desc")), *keep,
                           [this](bool value) {
                               // The inner callable holds the AppState and a copy of the value,
                               // not the page, so it can run without touching `this`.
                               runChange(this, [&app = state(), value] { return app.setPrivacy(Json{{"keep_archived", value}}); });
                           }));
    qsizetype archived = 0;
    // Counts the conversations in the sorted list that are archived; an archived id with no
    // conversation in that list does not add to the number.
    for (const Conversation &conversation : app.sortedConversations())
        archived += app.isArchived(conversation.id);
    rows.append(entryLink(QStringLiteral("archived"),
                          archived == 0 ? text(QStringLiteral("archived_chats_empty")) : QString::number(archived)));
    // The other footer appears only when the setting is known to be off; an absent value gets the
    // same footer as one that is on.
    const bool footerOff = keep && !*keep;
    return {new SettingsCard(rows),
            new SettingsNote(text(footerOff ? QStringLiteral("archived_chats_footer_off") : QStringLiteral("archived_chats_footer")))};
}
