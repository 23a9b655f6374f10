/*
 * Turns stored notification choices into display texts. `quietLabel` builds on `clockText`, which
 * in turn asks `uses24HourClock`, so both ends of a range follow the same clock.
 */
#include "screens/settings/notifications/notification_labels.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/device_settings.h"

#include <QLocale>
#include <QTime>

namespace {

// The desktop's own time format asks for the 24-hour clock when it has no AM/PM.
bool systemWants24Hours() {
    const QLocale system = QLocale::system();
    // The C locale tells nothing of the user's wishes, so English then stays on the 12-hour clock.
    if (system.language() == QLocale::C)
        return false;
    return !system.timeFormat(QLocale::ShortFormat).contains(QLatin1String("ap"), Qt::CaseInsensitive);
}

} // namespace

bool uses24HourClock(const QString &language) {
    return language != QLatin1String("en") || systemWants24Hours();
}

QString clockText(const QString &language, int minutes) {
    // 545 gives 9 and 5, hence "09:05" or "9:05 AM". Minutes must lie in 0 to 1439; 1440 would
    // give hour 24, an invalid `QTime`.
    const QTime time(minutes / 60, minutes % 60);
    if (uses24HourClock(language))
        return time.toString(QStringLiteral("HH:mm"));
    return QLocale(QLocale::English).toString(time, QStringLiteral("h:mm AP"));
}

QString soundLabel(const QString &language, const QString &name) {
    if (name.isEmpty())
        return l10n::trLang(language, QStringLiteral("sound_system"));
    if (name == QLatin1String("none"))
        return l10n::trLang(language, QStringLiteral("notif_sound_none"));
    // The name becomes part of the key, as "drop" gives "sound_drop", so a new sound needs a
    // translation under that key.
    return l10n::trLang(language, QStringLiteral("sound_") + name);
}

QString quietLabel(AppState &state) {
    DeviceSettings &device = state.device();
    if (!device.quietHours())
        return l10n::trLang(state.locale(), QStringLiteral("quiet_off"));
    return l10n::trLang(state.locale(), QStringLiteral("quiet_range"),
                        {{QStringLiteral("from"), clockText(state.locale(), device.quietFrom())},
                         {QStringLiteral("to"), clockText(state.locale(), device.quietTo())}});
}
