/*
 * Holds the user's choices and a few values sent by the service in a key-value preference store.
 * Setters write the store and notify listeners, while many getters read it back on demand and
 * supply a default when the key is absent. Locale, theme and accent are also held in fields, so
 * their setters update both places. The wallpaper is split: its name lives in the device settings
 * and a photo's bytes in the local database, which is why those methods are coroutines. Reaction
 * counts go through one JSON string that is read, sorted and rewritten as a whole.
 */
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/current_language.h"
#include "api/detached.h"
#include "l10n/languages.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "storage/local_db.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QLocale>

#include <algorithm>

namespace {

const QString localeKey = QStringLiteral("locale");
const QString systemLangKey = QStringLiteral("system_lang");
const QString seasonalKey = QStringLiteral("seasonal_decor");
const QString reactionUsageKey = QStringLiteral("reaction_usage");
const QString footerKey = QStringLiteral("footer_text");
const QString maxUploadKey = QStringLiteral("max_upload_bytes");
const QString wallpaperEntry = QStringLiteral("wallpaper");
const QString photoWallpaper = QStringLiteral("photo");

// Bounds the JSON string that _countReaction rewrites on each reaction.
constexpr qsizetype keptReactions = 30;

const QString builtInFooter =
    QStringLiteral("Velmora · messagerie chiffrée de bout en bout. Tous droits réservés.");

QString themeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    // Reached by the system case, and by a value outside the enumeration. With no default label, a
    // compiler can still warn about a newly added mode.
    return QStringLiteral("system");
}

// Emoji by count, highest first.
QList<std::pair<QString, qint64>> byCount(const QHash<QString, qint64> &usage) {
    QList<std::pair<QString, qint64>> entries;
    for (auto it = usage.cbegin(); it != usage.cend(); ++it)
        entries.append({it.key(), it.value()});
    // Equal counts keep the order in which the hash gave them, which is arbitrary, so nothing may
    // rely on the order of ties.
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return entries;
}

}  // namespace

// Sets the field and the API layer's language together so that they can't drift apart. Saving the
// choice and notifying are left to the caller.
void AppState::_setLocaleField(const QString &code) {
    _locale = code;
    setCurrentLanguage(code);
}

// The local change is complete before any network wait, so the interface switches at once, and a
// signed-out user stops there. Only an ApiException is absorbed; other exceptions reach the
// caller.
QCoro::Task<> AppState::setLocale(QString code) {
    _setLocaleField(code);
    _prefs.setString(localeKey, code);
    notifyListeners();
    if (!loggedIn())
        co_return;
    try {
        const Json body{{"locale", toStdString(code)}};
        co_await _api.patch(QStringLiteral("/api/me"), body);
    } catch (const ApiException &) {
        // The local choice stands.
    }
    _refreshWebPush();
}

QStringList AppState::_systemLocales() const {
    return _options.systemLocales.value_or(QLocale::system().uiLanguages());
}

std::optional<QString> AppState::_systemLang() const { return l10n::spokenLang(_systemLocales()); }

// Compares the system language with the one recorded last time, so a change is acted on once. With
// "en" recorded, an explicit locale stored and the system now at "fr", the app switches to "fr".
// With nothing recorded yet, an explicit locale is kept and "fr" is only noted as the baseline.
void AppState::followSystemLanguage() {
    const std::optional<QString> system = _systemLang();
    if (!system)
        return;
    const std::optional<QString> recorded = _prefs.getString(systemLangKey);
    if (recorded == system)
        return;
    // Written before the comparison with the current locale, so that the baseline moves even when
    // there is nothing to switch.
    _prefs.setString(systemLangKey, *system);
    if (*system == _locale)
        return;
    if (!_prefs.contains(localeKey)) {
        // The locale key is deliberately left unwritten here: its absence is what marks the
        // language as automatic for later system changes.
        _setLocaleField(*system);
        notifyListeners();
    } else if (recorded) {
        detach(setLocale(*system), "locale: ");
    }
}

void AppState::setThemeMode(ThemeMode mode) {
    _themeMode = mode;
    _prefs.setString(QStringLiteral("theme"), themeName(mode));
    notifyListeners();
}

void AppState::setAccent(AccentColor accent) {
    _accent = accent;
    _prefs.setString(QStringLiteral("accent"), accentName(accent));
    notifyListeners();
}

std::optional<AccentColor> AppState::_storedAccent() const {
    return accentFromName(_prefs.getString(QStringLiteral("accent")));
}

// An absent key counts as on, so the decorations show until they are turned off.
bool AppState::seasonalDecor() const { return _prefs.getBool(seasonalKey).value_or(true); }

bool AppState::christmas() const { return seasonalDecor() && isChristmasSeason(_clock.now().toLocalTime()); }

void AppState::setSeasonalDecor(bool on) {
    _prefs.setBool(seasonalKey, on);
    // The preference has to be written first, because christmas() reads it again. A stored accent
    // wins; without one the result is pine in season with decorations on, and blue otherwise.
    _accent = _storedAccent().value_or(christmas() ? AccentColor::pine : AccentColor::blue);
    notifyListeners();
}

void AppState::_maybeEffect(qint64 conversationId, const QString &text) {
    if (!seasonalDecor())
        return;
    if (const std::optional<SeasonEffect> effect = greetingEffect(text, _clock.now().toLocalTime()))
        Q_EMIT seasonEffect(conversationId, *effect);
}

SwipeAction AppState::swipeLeft() const {
    return swipeActionFromName(_prefs.getString(QStringLiteral("swipe_left"))).value_or(SwipeAction::forward);
}

SwipeAction AppState::swipeRight() const {
    return swipeActionFromName(_prefs.getString(QStringLiteral("swipe_right"))).value_or(SwipeAction::reply);
}

void AppState::setSwipeAction(SwipeAction action, bool right) {
    _prefs.setString(right ? QStringLiteral("swipe_right") : QStringLiteral("swipe_left"), swipeActionName(action));
    notifyListeners();
}

QCoro::Task<> AppState::_loadWallpaper() {
    // The shared pointer keeps the database alive across the wait, even if the member is replaced
    // meanwhile.
    const std::shared_ptr<LocalDb> db = _db;
    if (!db || device().wallpaper() != photoWallpaper)
        co_return;
    try {
        const std::optional<Json> stored = co_await db->readJson(wallpaperEntry);
        // An entry that is missing or not a string leaves the photo unset, and shownWallpaper then
        // answers with an empty name.
        if (stored && stored->is_string())
            _wallpaperPhoto = QByteArray::fromBase64(QByteArray::fromStdString(stored->get<std::string>()));
    } catch (const std::exception &error) {
        qCWarning(lcState) << "fond illisible : " << error.what();
    }
}

// Answers "photo" only once the bytes are in memory; until then the name is empty, so the caller
// isn't told to draw an image it can't get.
QString AppState::shownWallpaper() {
    const QString chosen = device().wallpaper();
    return chosen == photoWallpaper && !_wallpaperPhoto ? QString() : chosen;
}

QCoro::Task<> AppState::setWallpaperPhoto(QByteArray bytes) {
    const std::shared_ptr<LocalDb> db = _db;
    if (!db)
        throw LocalDbError("base locale indisponible");
    // The database write comes first: if it throws, both the photo in memory and the device's
    // choice stay as they were. The name changes last, once the bytes are there to show.
    co_await db->writeJson(wallpaperEntry, Json(bytes.toBase64().toStdString()));
    _wallpaperPhoto = std::move(bytes);
    device().setWallpaper(photoWallpaper);
}

QCoro::Task<> AppState::setWallpaper(QString name) {
    device().setWallpaper(name);
    // Without a photo in memory the method ends here, leaving the database untouched.
    if (!_wallpaperPhoto)
        co_return;
    _wallpaperPhoto.reset();
    if (const std::shared_ptr<LocalDb> db = _db)
        co_await db->remove(wallpaperEntry);
    notifyListeners();
}

QHash<QString, qint64> AppState::_reactionUsage() const {
    QHash<QString, qint64> usage;
    const std::optional<QString> stored = _prefs.getString(reactionUsageKey);
    if (!stored)
        return usage;
    // The last argument turns parse exceptions off. Malformed text gives a discarded value, which
    // fails the object test and so counts as no usage.
    const Json json = Json::parse(stored->toStdString(), nullptr, false);
    if (!json.is_object())
        return usage;
    for (const auto &[emoji, count] : json.items()) {
        // Entries that aren't numbers are skipped, and fractions lose their decimals: 3.7 is read
        // as 3.
        if (count.is_number())
            usage.insert(QString::fromStdString(emoji), count.is_number_integer() ? count.get<qint64>()
                                                                                   : qint64(count.get<double>()));
    }
    return usage;
}

// A list chosen on the device is returned as it is. Otherwise up to six of the most used emoji
// come first and the defaults fill the gaps without repeats: with only 👍 and ❤️ counted, the other
// four defaults follow them.
QStringList AppState::frequentReactions() {
    if (const std::optional<QStringList> own = device().quickReactions())
        return *own;
    QStringList reactions;
    for (const auto &[emoji, count] : byCount(_reactionUsage())) {
        if (reactions.size() == 6)
            break;
        reactions << emoji;
    }
    static const QStringList defaults{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                                      QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("🙏")};
    for (const QString &emoji : defaults) {
        if (reactions.size() == 6)
            break;
        if (!reactions.contains(emoji))
            reactions << emoji;
    }
    return christmas() ? withSeasonalReactions(reactions) : reactions;
}

void AppState::_countReaction(const QString &emoji) {
    QHash<QString, qint64> usage = _reactionUsage();
    usage[emoji] += 1;
    Json kept = Json::object();
    // first() needs a length within the list, hence the minimum: 12 entries keep 12, 31 keep 30.
    // The saved order doesn't matter, since byCount sorts again on reading.
    for (const auto &[name, count] : byCount(usage).first(std::min(keptReactions, qsizetype(usage.size()))))
        kept[toStdString(name)] = count;
    _prefs.setString(reactionUsageKey, QString::fromStdString(kept.dump()));
}

QString AppState::footerText() const { return _prefs.getString(footerKey).value_or(builtInFooter); }

// Missing or blank text keeps the current footer, and an unchanged one causes neither a write nor
// a redraw.
void AppState::setFooter(const std::optional<QString> &text) {
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || trimmed == footerText())
        return;
    _prefs.setString(footerKey, trimmed);
    notifyListeners();
}

qint64 AppState::maxUploadBytes() const { return _prefs.getInt(maxUploadKey).value_or(defaultMaxUploadBytes); }

void AppState::setMaxUpload(std::optional<qint64> mebibytes) {
    if (!mebibytes || *mebibytes <= 0)
        return;
    // Stored in bytes: 25 becomes 26214400. Absent, zero and negative values were turned away
    // above, so the previous limit stays.
    const qint64 bytes = *mebibytes * 1048576;
    if (bytes == maxUploadBytes())
        return;
    _prefs.setInt(maxUploadKey, bytes);
    notifyListeners();
}
