/*
 * Draws the notification settings and writes each change to where it belongs. The main switch and
 * the private one go through requests on `AppState`, the kinds, sound and badge go to this
 * device's `DeviceSettings`, and launching at log-in is asked of the desktop. `content` puts the
 * cards together from helpers that take the main switch as `on` to grey out rows that have no
 * effect without it. The desktop answers asynchronously, so its value is kept in
 * `_launchAtStartup` and a rebuild follows when it arrives.
 */
#include "screens/settings/notifications/notification_settings_page.h"

#include "api/detached.h"
#include "platform/desktop_service.h"
#include "platform/notify_sound.h"
#include "screens/settings/notifications/notification_labels.h"
#include "screens/settings/settings_open.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "widgets/common.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_parts.h"

#include <QPointer>

namespace {

// The offeredSounds offered, in the order of the choice sheet; the empty name is the system's.
const QStringList offeredSounds{QString(), QStringLiteral("crystal"), QStringLiteral("drop"), QStringLiteral("echo"),
                         QStringLiteral("chime"), QStringLiteral("none")};

} // namespace

NotificationSettingsPage::NotificationSettingsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("notifications"), {}, parent) {
    setObjectName(QStringLiteral("notifications-page"));
    // The page is built before the desktop is asked, so the log-in switch first appears disabled
    // and comes alive once the answer is in.
    rebuild();
    runDetached(readLaunchAtStartup(), lcSettingsPages(), "launch at log-in: ");
}

QList<QWidget *> NotificationSettingsPage::content() {
    AppState &app = state();
    // The state stores the setting the other way round, as notifications being off. The value is
    // inverted here for display and again in the switch's handler before it is sent.
    const bool on = !app.notifOff();
    SettingsRow::Options enabled{.icon = on ? QStringLiteral("notifications_active") : QStringLiteral("notifications_off"),
                                 .title = text(QStringLiteral("notif_enabled")),
                                 .subtitle = text(on ? QStringLiteral("notif_enabled_desc") : QStringLiteral("notif_enabled_off"))};
    SettingsRow::Options previews{.icon = QStringLiteral("visibility_off"),
                                  .title = text(QStringLiteral("notif_private")),
                                  .subtitle = text(QStringLiteral("notif_private_desc"))};
    SettingsRow *privateRow = switchRow(previews, app.notifPrivate(), QStringLiteral("notif-private"), [this](bool value) {
        runChange(this, [&app = state(), value] { return app.setNotifPrivate(value); });
    });
    // Disabled rather than hidden, so the stored choice stays visible while notifications are off.
    privateRow->setEnabled(on);
    QList<QWidget *> children{new SettingsCard({switchRow(enabled, on, QStringLiteral("notif-enabled"),
                                                          [this](bool value) {
                                                              runChange(this, [&app = state(), value] {
                                                                  return app.setNotifOff(!value);
                                                              });
                                                          }),
                                                privateRow})};
    // `kinds` can return an empty list, in which case nothing is added and the sound section
    // follows directly.
    children.append(kinds(on));
    children.append(soundAndQuiet(on));
    children.append(new SettingsCard({autostart()}));
    children.append(new SettingsNote(text(QStringLiteral("notifications_mute_note"))));
    children.append(new SettingsNote(text(QStringLiteral("notifications_locked_note"))));
    return children;
}

QList<QWidget *> NotificationSettingsPage::kinds(bool on) {
    AppState &app = state();
    // The availability of the "notify_direct" entry decides for the whole section: without it, the
    // group and reaction switches are left out too.
    if (!settingsEntry(QStringLiteral("notify_direct")).available(app))
        return {};
    DeviceSettings &device = app.device();
    // Makes one switch from a registry entry, its current value and the `DeviceSettings` setter to
    // call. For "notify_groups" the icon, title and control key come from that entry, and a toggle
    // calls `setNotifyGroups` through the member pointer. The entry's id must exist in the
    // registry, as it is looked up without a check.
    const auto kind = [this, on](const char *id, bool value, void (DeviceSettings::*set)(bool)) {
        const SettingsEntry &entry = settingsEntry(QString::fromLatin1(id));
        SettingsRow *row = switchRow({.icon = entry.icon, .title = text(entry.titleKey)}, value, entry.id,
                                     [this, set](bool next) {
                                         (state().device().*set)(next);
                                         // Comes after the setter, so whoever reads the settings
                                         // in response finds the new value.
                                         state().notifyChanged();
                                     });
        row->setEnabled(on);
        return row;
    };
    return {new SettingsSection(text(QStringLiteral("notify_what"))),
            new SettingsCard({kind("notify_direct", device.notifyDirect(), &DeviceSettings::setNotifyDirect),
                              kind("notify_groups", device.notifyGroups(), &DeviceSettings::setNotifyGroups),
                              kind("notify_reactions", device.notifyReactions(), &DeviceSettings::setNotifyReactions)}),
            new SettingsNote(text(QStringLiteral("notify_calls_note")))};
}

QList<QWidget *> NotificationSettingsPage::soundAndQuiet(bool on) {
    AppState &app = state();
    DeviceSettings &device = app.device();
    SettingsRow *sound = entryRow(app, QStringLiteral("notify_sound"), QStringLiteral("notify_sound"),
                                  {.subtitle = soundLabel(app.locale(), device.notifySound()),
                                   .chevron = true,
                                   .onTap = [this] { runDetached(pickSound(), lcSettingsPages(), "sound: "); }});
    // Only the sound depends on the main switch here. Quiet hours and the icon badge stay usable
    // while notifications are off.
    sound->setEnabled(on);
    QList<QWidget *> rows{sound};
    // This row and the badge below appear only where the registry says they are available, so the
    // card holds between one and three rows.
    if (settingsEntry(QStringLiteral("quiet_hours")).available(app))
        rows.append(entryRow(app, QStringLiteral("quiet_hours"), QStringLiteral("quiet_hours"),
                             {.subtitle = quietLabel(app), .chevron = true, .onTap = [this] {
                                  openEntry(this, state(), QStringLiteral("quiet_hours"));
                              }}));
    if (settingsEntry(QStringLiteral("icon_badge")).available(app))
        rows.append(switchRow({.icon = settingsEntry(QStringLiteral("icon_badge")).icon,
                               .title = text(QStringLiteral("icon_badge")),
                               .subtitle = text(QStringLiteral("icon_badge_desc"))},
                              device.iconBadge(), QStringLiteral("icon_badge"),
                              [this](bool value) { state().device().setIconBadge(value); }));
    return {new SettingsSection(text(QStringLiteral("notify_sound_section"))), new SettingsCard(rows)};
}

QWidget *NotificationSettingsPage::autostart() {
    SettingsRow::Options options{.icon = QStringLiteral("power_settings_new"),
                                 .title = text(QStringLiteral("autostart")),
                                 .subtitle = text(QStringLiteral("autostart_desc"))};
    // An unknown value is drawn as off, and the row is disabled below, so this guess cannot be
    // taken for the real setting or toggled from.
    SettingsRow *row = switchRow(options, _launchAtStartup.value_or(false), QStringLiteral("autostart"), [this](bool value) {
        runDetached(changeLaunchAtStartup(value), lcSettingsPages(), "launch at log-in: ");
    });
    row->setEnabled(_launchAtStartup.has_value());
    return row;
}

// Runs once from the constructor and again after each change. The page may close before the
// desktop answers, and then the answer is dropped.
QCoro::Task<> NotificationSettingsPage::readLaunchAtStartup() {
    QPointer<NotificationSettingsPage> self(this);
    const bool registered = co_await DesktopService::launchAtStartup();
    if (!self)
        co_return;
    _launchAtStartup = registered;
    rebuild();
}

// The requested value is not stored. The desktop is asked again afterwards, so if the change did
// not take hold, the switch returns to what is really registered.
QCoro::Task<> NotificationSettingsPage::changeLaunchAtStartup(bool on) {
    QPointer<NotificationSettingsPage> self(this);
    const std::function<QCoro::Task<>()> change = [on] { return DesktopService::setLaunchAtStartup(on); };
    co_await runAction(this, change);
    if (self)
        co_await self->readLaunchAtStartup();
}

QCoro::Task<> NotificationSettingsPage::pickSound() {
    QPointer<NotificationSettingsPage> self(this);
    // Language and current sound are copied before the picker opens: the label function then needs
    // nothing from the page, and the later comparison is with the sound that was set when the user
    // began to choose.
    const QString language = state().locale();
    const QString current = state().device().notifySound();
    const std::function<QString(const QString &)> keyOf = [](const QString &name) { return QStringLiteral("sound-") + name; };
    const std::function<QString(const QString &)> labelOf = [language](const QString &name) {
        return soundLabel(language, name);
    };
    const std::optional<QString> chosen =
        co_await pickChoice<QString>(this, offeredSounds, current, keyOf, labelOf, text(QStringLiteral("notify_sound")));
    if (!chosen || !self)
        co_return;
    // The choice is played before it is stored, and also when it is the sound already set, so
    // picking the same one again serves to hear it.
    co_await NotifySound::instance().play(*chosen);
    // Playing is a second wait, so the page is checked once more before the state is reached
    // through it. An unchanged sound is neither stored nor announced.
    if (!self || *chosen == current)
        co_return;
    state().device().setNotifySound(*chosen);
    // Announced after the store, so that a redraw prompted by it shows the new sound in the row's
    // subtitle.
    state().notifyChanged();
}
