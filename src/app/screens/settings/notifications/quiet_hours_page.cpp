/*
 * Draws the quiet hours from the device settings and writes changes back to them. The switch and
 * pick() both store first and then call notifyChanged(), which is what gets the page drawn again
 * with the new values. Both bounds are held as minutes after midnight, turned into clock text for
 * the rows and into a QTime for the time sheet.
 */
#include "screens/settings/notifications/quiet_hours_page.h"

#include "api/detached.h"
#include "screens/settings/notifications/notification_labels.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/theme.h"
#include "widgets/pick_time.h"
#include "widgets/settings_parts.h"
#include "widgets/text_label.h"

#include <QPointer>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

QuietHoursPage::QuietHoursPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("quiet_hours"), {}, parent) {
    setObjectName(QStringLiteral("quiet-hours-page"));
    rebuild();
}

QList<QWidget *> QuietHoursPage::content() {
    SettingsRow::Options onOff{.icon = QStringLiteral("notifications_paused"), .title = text(QStringLiteral("quiet_hours"))};
    SettingsRow *toggle = switchRow(onOff, state().device().quietHours(), QStringLiteral("quiet-on"), [this](bool on) {
        state().device().setQuietHours(on);
        state().notifyChanged();
    });
    return {new SettingsHeader(QStringLiteral("bedtime"), std::nullopt, {}, text(QStringLiteral("quiet_intro"))),
            new SettingsCard({toggle, boundRow(true), boundRow(false)}),
            new SettingsNote(text(QStringLiteral("quiet_note")))};
}

QWidget *QuietHoursPage::boundRow(bool start) {
    DeviceSettings &device = state().device();
    const bool on = device.quietHours();
    const QString time = clockText(state().locale(), start ? device.quietFrom() : device.quietTo());
    QFont font = Theme::current().font(TextStyle::bodyLarge);
    font.setWeight(QFont::DemiBold);
    QLabel *value = plainTextLabel(time, TextStyle::bodyLarge, ColorRole::primary);
    value->setWordWrap(false);
    value->setFont(font);
    // The label has its own colour role, so the disabled look is set on it by hand to match the
    // disabled row.
    if (!on) {
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText, Theme::current().palette().color(QPalette::Disabled, QPalette::WindowText));
        value->setPalette(palette);
    }
    auto *row = new SettingsRow({.icon = start ? QStringLiteral("bedtime") : QStringLiteral("wb_sunny"),
                                 .title = text(start ? QStringLiteral("quiet_from") : QStringLiteral("quiet_to")),
                                 .trailing = value,
                                 .onTap = [this, start] { runDetached(pick(start), lcSettingsPages(), "quiet hours: "); }});
    row->setObjectName(start ? QStringLiteral("quiet-from") : QStringLiteral("quiet-to"));
    row->setEnabled(on);
    return row;
}

QCoro::Task<> QuietHoursPage::pick(bool start) {
    // The page can be destroyed while the time sheet is open, so self is checked before this is
    // used again.
    QPointer<QuietHoursPage> self(this);
    AppState &app = state();
    DeviceSettings &device = app.device();
    // Minutes after midnight split into hour and minute: 1350 gives 1350 / 60 = 22 and 1350 % 60 =
    // 30, so the sheet starts at 22:30.
    const int edited = start ? device.quietFrom() : device.quietTo();
    const QString heading = text(start ? QStringLiteral("quiet_from") : QStringLiteral("quiet_to"));
    const std::optional<QTime> chosen =
        co_await pickTime(this, QTime(edited / 60, edited % 60), heading, uses24HourClock(app.locale()));
    if (!chosen || !self)
        co_return;
    const int minutes = chosen->hour() * 60 + chosen->minute();
    // The bound that was not edited is read after the wait, so a change made to it meanwhile is
    // kept.
    const int from = start ? minutes : device.quietFrom();
    const int to = start ? device.quietTo() : minutes;
    // Equal bounds are refused and nothing is stored. A start later than the end is accepted:
    // 22:00 to 07:00 is stored as 1320 and 420.
    if (from == to) {
        showMessage(this, text(QStringLiteral("quiet_same")));
        co_return;
    }
    device.setQuietTimes(from, to);
    app.notifyChanged();
}
