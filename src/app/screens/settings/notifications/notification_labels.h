#pragma once

#include <QString>

class AppState;

// The texts that the notification settings show for their choices, in an
// interface language ("en", "fr", ...).

// Whether times read on the 24-hour clock: when the system asks for it, or
// in any interface language but English.
bool uses24HourClock(const QString &language);
// A minute of the day as a clock text ("22:00", or "10:00 PM" in English).
QString clockText(const QString &language, int minutes);
// The label of a notification sound name: "sound_system" for the empty name,
// "notif_sound_none" for "none", else "sound_" and the name.
QString soundLabel(const QString &language, const QString &name);
// "quiet_off" while quiet hours are off, else "quiet_range" with both times.
QString quietLabel(AppState &state);
