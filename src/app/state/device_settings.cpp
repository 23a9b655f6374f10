/*
 * Reads and writes the device's settings in a preferences store, and works out from them whether a
 * time is quiet and which colour a wallpaper has. Sounds, wallpapers, minutes, reactions and text
 * scales are checked when they are read, not when they are set: the setters store what they are
 * given, and a getter answers with its default if that is not valid. On/off settings share flag()
 * and setFlag(), and a getter and its setter must use the same key text.
 */
#include "state/device_settings.h"

#include "api/clock.h"
#include "storage/preferences.h"

#include <array>

namespace {

// The name is the part after "color:" in the stored wallpaper; the colours are 0xAARRGGBB.
struct WallpaperColor {
    const char *name;
    quint32 dark;
    quint32 light;
};

constexpr std::array<WallpaperColor, 5> wallpaperColors = {{
    {"slate", 0xFF1B2430, 0xFFDDE4EC},
    {"forest", 0xFF14261E, 0xFFD8E8DE},
    {"plum", 0xFF2A1A2E, 0xFFEBDDEE},
    {"sand", 0xFF2B241A, 0xFFF1E7D6},
    {"night", 0xFF0B0D12, 0xFFF7F8FA},
}};

// These names are stored as they stand: a name taken off the list makes a device that had chosen
// it read as having no wallpaper.
const QStringList pictures = {QStringLiteral("dunes"), QStringLiteral("silk"),   QStringLiteral("nebula"),
                              QStringLiteral("relief"), QStringLiteral("lagoon"), QStringLiteral("bokeh")};
const QStringList sounds = {QStringLiteral("crystal"), QStringLiteral("drop"), QStringLiteral("echo"),
                            QStringLiteral("chime"), QStringLiteral("none")};
constexpr std::array<double, 4> textScales = {0.9, 1.0, 1.15, 1.3};
const QLatin1String colorPrefix("color:");

// Gives a pointer into the constant table, which stays valid for the whole run, or null for an
// unknown or empty name. Upper and lower case differ.
const WallpaperColor *colorNamed(QStringView name) {
    for (const auto &color : wallpaperColors) {
        if (name == QLatin1String(color.name))
            return &color;
    }
    return nullptr;
}

} // namespace

// The store and the clock are kept by reference and must outlive this object. onChange must hold a
// function: the setters call it without a check, and an empty std::function throws.
DeviceSettings::DeviceSettings(Preferences &preferences, std::function<void()> onChange, Clock &clock)
    : _preferences(preferences), _onChange(std::move(onChange)), _clock(clock) {}

bool DeviceSettings::flag(const QString &key, bool fallback) const {
    return _preferences.getBool(key).value_or(fallback);
}

int DeviceSettings::minutes(const QString &key, int fallback) const {
    const auto stored = _preferences.getInt(key);
    // Minutes of the day run from 0 to 1439 (23:59), so a stored 1440 or -1 gives the fallback.
    // The range is checked before the cast to int, which could otherwise turn a huge number into a
    // valid-looking one.
    return stored && *stored >= 0 && *stored <= 1439 ? static_cast<int>(*stored) : fallback;
}

void DeviceSettings::setFlag(const QString &key, bool value) {
    // Written before the callback, so that a listener reading the setting gets the new value.
    _preferences.setBool(key, value);
    _onChange();
}

bool DeviceSettings::quietHours() const { return flag(QStringLiteral("quiet_hours"), false); }
int DeviceSettings::quietFrom() const { return minutes(QStringLiteral("quiet_from"), defaultQuietFrom); }
int DeviceSettings::quietTo() const { return minutes(QStringLiteral("quiet_to"), defaultQuietTo); }
bool DeviceSettings::notifyDirect() const { return flag(QStringLiteral("notify_direct"), true); }
bool DeviceSettings::notifyGroups() const { return flag(QStringLiteral("notify_groups"), true); }
bool DeviceSettings::notifyReactions() const { return flag(QStringLiteral("notify_reactions"), true); }

QString DeviceSettings::notifySound() const {
    const QString stored = _preferences.getString(QStringLiteral("notify_sound")).value_or(QString());
    // "none" is a stored choice and comes back as it is; an empty result means that no known sound
    // is stored.
    return sounds.contains(stored) ? stored : QString();
}

bool DeviceSettings::callLowData() const { return flag(QStringLiteral("call_low_data"), false); }
bool DeviceSettings::callRelay() const { return flag(QStringLiteral("call_relay"), false); }
bool DeviceSettings::saveToGallery() const { return flag(QStringLiteral("gallery_save"), false); }

QDateTime DeviceSettings::galleryFrom() const {
    const qint64 since = _preferences.getInt(QStringLiteral("gallery_since")).value_or(neverSavedSince);
    // The stored moment is in UTC and is shown in local time, so the default reads as 31 December
    // 2099, 19:00 at UTC-5.
    return QDateTime::fromMSecsSinceEpoch(since).toLocalTime();
}

QString DeviceSettings::wallpaper() const {
    const QString stored = _preferences.getString(QStringLiteral("wallpaper")).value_or(QString());
    // The prefix is tested before sliced(), which must not start past the end of the text.
    // "color:plum" is valid; "color:pink" is not in the table and gives an empty result.
    const bool valid = pictures.contains(stored) || stored == QLatin1String("photo") ||
                       (stored.startsWith(colorPrefix) && colorNamed(QStringView(stored).sliced(colorPrefix.size())));
    return valid ? stored : QString();
}

bool DeviceSettings::hideContent() const { return flag(QStringLiteral("hide_content"), false); }
bool DeviceSettings::reduceMotion() const { return flag(QStringLiteral("reduce_motion"), false); }
// Not a coroutine itself: the flag is read at the call, and the service's task goes back to the
// caller to await. A later change of the flag needs another call.
QCoro::Task<> DeviceSettings::applyScreen(const std::function<QCoro::Task<>(bool hide)> &screenPrivacy) const {
    return screenPrivacy(hideContent());
}

bool DeviceSettings::privateKeyboard() const { return flag(QStringLiteral("private_keyboard"), false); }
bool DeviceSettings::keyChangeNotes() const { return flag(QStringLiteral("key_change_notes"), true); }

std::optional<QStringList> DeviceSettings::quickReactions() const {
    auto stored = _preferences.getStringList(QStringLiteral("quick_reactions"));
    if (!stored || stored->size() != 6)
        return std::nullopt;
    return stored;
}

double DeviceSettings::textScale() const {
    const double stored = _preferences.getDouble(QStringLiteral("text_scale")).value_or(1.0);
    // The comparison is exact, so a stored 1.2 is not rounded to a neighbour but gives 1.0.
    return std::find(textScales.begin(), textScales.end(), stored) != textScales.end() ? stored : 1.0;
}

bool DeviceSettings::iconBadge() const { return flag(QStringLiteral("icon_badge"), true); }
bool DeviceSettings::hdVideos() const { return flag(QStringLiteral("hd_videos"), false); }
bool DeviceSettings::enterSends() const { return flag(QStringLiteral("enter_sends"), true); }
bool DeviceSettings::gifAutoplay() const { return flag(QStringLiteral("gif_autoplay"), true); }

void DeviceSettings::setQuietHours(bool on) { setFlag(QStringLiteral("quiet_hours"), on); }

void DeviceSettings::setQuietTimes(int from, int to) {
    _preferences.setInt(QStringLiteral("quiet_from"), from);
    // Both ends are stored before the one callback, so the listener does not see a new start with
    // an old end.
    _preferences.setInt(QStringLiteral("quiet_to"), to);
    _onChange();
}

void DeviceSettings::setNotifyDirect(bool on) { setFlag(QStringLiteral("notify_direct"), on); }
void DeviceSettings::setNotifyGroups(bool on) { setFlag(QStringLiteral("notify_groups"), on); }
void DeviceSettings::setNotifyReactions(bool on) { setFlag(QStringLiteral("notify_reactions"), on); }

void DeviceSettings::setNotifySound(const QString &name) {
    _preferences.setString(QStringLiteral("notify_sound"), name);
    _onChange();
}

void DeviceSettings::setCallLowData(bool on) { setFlag(QStringLiteral("call_low_data"), on); }
void DeviceSettings::setCallRelay(bool on) { setFlag(QStringLiteral("call_relay"), on); }

void DeviceSettings::setSaveToGallery(bool on) {
    // Stored before the flag, so the start moment is in place when the callback runs. Each call
    // with true moves it to now, even if saving was already on; turning saving off leaves it as it
    // was.
    if (on)
        _preferences.setInt(QStringLiteral("gallery_since"), _clock.now().toMSecsSinceEpoch());
    setFlag(QStringLiteral("gallery_save"), on);
}

void DeviceSettings::setWallpaper(const QString &value) {
    _preferences.setString(QStringLiteral("wallpaper"), value);
    _onChange();
}

void DeviceSettings::setReduceMotion(bool on) { setFlag(QStringLiteral("reduce_motion"), on); }
void DeviceSettings::setKeyChangeNotes(bool on) { setFlag(QStringLiteral("key_change_notes"), on); }

void DeviceSettings::setQuickReactions(const std::optional<QStringList> &reactions) {
    if (reactions)
        _preferences.setStringList(QStringLiteral("quick_reactions"), *reactions);
    else
        _preferences.remove(QStringLiteral("quick_reactions"));
    _onChange();
}

void DeviceSettings::setTextScale(double scale) {
    _preferences.setDouble(QStringLiteral("text_scale"), scale);
    _onChange();
}

void DeviceSettings::setIconBadge(bool on) { setFlag(QStringLiteral("icon_badge"), on); }
void DeviceSettings::setHdVideos(bool on) { setFlag(QStringLiteral("hd_videos"), on); }
void DeviceSettings::setEnterSends(bool on) { setFlag(QStringLiteral("enter_sends"), on); }
void DeviceSettings::setGifAutoplay(bool on) { setFlag(QStringLiteral("gif_autoplay"), on); }

bool DeviceSettings::quietAt(const QTime &time) const {
    const int from = quietFrom();
    const int to = quietTo();
    // Equal ends mean no quiet time at all, not a whole quiet day.
    if (!quietHours() || from == to)
        return false;
    const int minute = time.hour() * 60 + time.minute();
    // The start belongs to the period and the end does not: from 780 to 840, 13:00 is quiet and
    // 14:00 is not.
    if (from < to)
        return from <= minute && minute < to;
    // With 1320 to 420, 23:30 (1410) passes the first test and 06:59 (419) the second; 07:00 (420)
    // passes neither.
    return minute >= from || minute < to; // the period spans midnight
}

// Works on the value passed in, not on the stored one, so it can also colour a wallpaper that has
// not been chosen.
std::optional<quint32> DeviceSettings::wallpaperColor(const QString &wallpaper, bool dark) {
    if (!wallpaper.startsWith(colorPrefix))
        return std::nullopt;
    const WallpaperColor *color = colorNamed(QStringView(wallpaper).sliced(colorPrefix.size()));
    if (!color)
        return std::nullopt;
    return dark ? color->dark : color->light;
}
