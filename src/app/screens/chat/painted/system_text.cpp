/*
 * Turns the JSON text of a service message into a sentence in the reader's language. systemText
 * parses it and sends calls to callText, which picks a key by outcome, role and duration, and
 * other events to groupEvent, which gives a key with its values or nothing. The helpers read
 * fields leniently, so a missing or mistyped one falls back to a default instead of throwing. The
 * duration formatters at the end also serve other pieces, such as the voice preview.
 */
#include "screens/chat/painted/system_text.h"

#include "api/json.h"
#include "l10n/l10n.h"
#include "screens/chat/painted/paint_context.h"

#include <QStringList>

#include <cmath>

namespace {

using l10n::Params;

// The locale and the people a sentence names.
struct SentenceContext {
    // Both are references, so a context must not outlive the call that built it.
    const QLocale &locale;
    const ChatPeople &people;
    QString name(std::optional<qint64> userId) const { return people.name(userId); }
};

// A call lasts at least a second and less than about four months; anything else is noise.
std::optional<qint64> callDuration(const Json &event) {
    const auto found = event.find("duration_seconds");
    if (found == event.end() || !found->is_number())
        return std::nullopt;
    const double seconds = found->get<double>();
    // The negated range also turns away NaN. 0.4 gives none, and 75.9 becomes 75 below.
    if (!(seconds >= 1 && seconds < 10'000'000))
        return std::nullopt;
    return static_cast<qint64>(std::floor(seconds));
}

bool flag(const Json &event, const char *key) {
    const auto found = event.find(key);
    // Only a real JSON true counts; a string "true" or the number 1 reads as false.
    return found != event.end() && found->is_boolean() && found->get<bool>();
}

QString textOf(const Json &event, const char *key) {
    const auto found = event.find(key);
    if (found == event.end() || found->is_null())
        return {};
    // A value that is not a string appears as its JSON text, so a title of 42 reads "42".
    return found->is_string() ? toQString(found->get<std::string>()) : toQString(found->dump());
}

// The integer part of a JSON number, within what a delay can be; none for anything else.
std::optional<qint64> wholeNumber(const Json &value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    if (!value.is_number_float())
        return std::nullopt;
    const double number = std::trunc(value.get<double>());
    // Keeps the cast within qint64, outside which the conversion is undefined; NaN fails the test
    // too. 86400.7 gives 86400.
    if (!(std::abs(number) < 1e15))
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Stricter than wholeNumber: 5.0 or "5" names no user.
std::optional<qint64> userIdOf(const Json &value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

// The ending depends on who reads it: a missed call is "no answer" to the caller, and a cancelled
// one is "missed" to the other side. A missed video call from someone else gives
// "sys_vcall_missed"; an unknown outcome leaves the bare key.
QString oneToOneCallKey(const Json &event, bool mine, bool withDuration) {
    const QString outcome = textOf(event, "outcome");
    QString suffix;
    if (outcome == u"completed")
        suffix = withDuration ? QStringLiteral("_duration") : QString();
    else if (outcome == u"missed")
        suffix = mine ? QStringLiteral("_no_answer") : QStringLiteral("_missed");
    else if (outcome == u"declined")
        suffix = QStringLiteral("_declined");
    else if (outcome == u"cancelled")
        suffix = mine ? QStringLiteral("_cancelled") : QStringLiteral("_missed");
    else if (outcome == u"failed")
        suffix = QStringLiteral("_failed");
    return (flag(event, "video") ? QStringLiteral("sys_vcall") : QStringLiteral("sys_call")) + suffix;
}

QString groupCallKey(const Json &event, bool mine, qint64 myId, bool withDuration) {
    // A group call that was not completed uses the same keys with or without video.
    if (textOf(event, "outcome") != u"completed")
        return mine ? QStringLiteral("sys_gcall_no_answer") : QStringLiteral("sys_gcall_missed");
    bool tookPart = false;
    // An entry that is no integer gives an empty optional, which never equals myId.
    if (const auto participants = event.find("participants"); participants != event.end() && participants->is_array())
        for (const Json &id : *participants)
            tookPart = tookPart || userIdOf(id) == myId;
    // A completed call still reads as missed to anyone not listed, the caller included; a missing
    // list counts as nobody.
    if (!tookPart)
        return QStringLiteral("sys_gcall_missed");
    const QString base = flag(event, "video") ? QStringLiteral("sys_gvcall") : QStringLiteral("sys_gcall");
    return withDuration ? base + QStringLiteral("_duration") : base;
}

QString callText(const SentenceContext &context, const Json &event, bool mine) {
    // Worked out before the key, because a "_duration" key may be chosen only when there is a
    // value to fill it.
    const auto duration = callDuration(event);
    const QString key = flag(event, "group") ? groupCallKey(event, mine, context.people.myId, duration.has_value())
                                             : oneToOneCallKey(event, mine, duration.has_value());
    Params params;
    if (duration)
        params.append({QStringLiteral("duration"), formatCallDuration(*duration)});
    return l10n::tr(context.locale, key, params);
}

QString memberNames(const SentenceContext &context, const Json &event) {
    QStringList names;
    if (const auto ids = event.find("user_ids"); ids != event.end() && ids->is_array())
        for (const Json &id : *ids)
            names.append(context.name(userIdOf(id)));
    return names.join(QStringLiteral(", "));
}

// The key of a group event and its values beside {actor}; no key for an event this version does not know.
std::optional<std::pair<QString, Params>> groupEvent(const SentenceContext &context, const QString &name,
                                                     const Json &event) {
    const auto userName = [&] {
        const auto found = event.find("user_id");
        return context.name(found == event.end() ? std::nullopt : userIdOf(*found));
    };
    // The event's name becomes part of the key, so it is matched against known names first.
    if (name == u"group_created" || name == u"title_changed")
        return std::pair{QStringLiteral("sys_") + name, Params{{QStringLiteral("title"), textOf(event, "title")}}};
    if (name == u"members_added")
        return std::pair{QStringLiteral("sys_members_added"), Params{{QStringLiteral("names"), memberNames(context, event)}}};
    if (name == u"member_left" || name == u"photo_changed" || name == u"description_changed")
        return std::pair{QStringLiteral("sys_") + name, Params{}};
    if (name == u"member_removed" || name == u"owner_changed")
        return std::pair{QStringLiteral("sys_") + name, Params{{QStringLiteral("name"), userName()}}};
    if (name == u"ephemeral_changed") {
        const auto seconds = event.find("seconds");
        // A missing delay, one that is no number and one that truncates to 0 all count as switched
        // off.
        const qint64 delay = seconds == event.end() ? 0 : wholeNumber(*seconds).value_or(0);
        if (delay == 0)
            return std::pair{QStringLiteral("sys_ephemeral_off"), Params{}};
        return std::pair{QStringLiteral("sys_ephemeral_on"),
                         Params{{QStringLiteral("duration"), ephemeralLabel(context.locale, delay)}}};
    }
    return std::nullopt;
}

}  // namespace

QString systemText(const QLocale &locale, const ChatPeople &people, const Message &message) {
    const SentenceContext context{locale, people};
    // With exceptions turned off, broken JSON gives a discarded value, which the next test
    // catches.
    const Json event = Json::parse(message.text.toStdString(), nullptr, false);
    // Text that is no JSON object is shown as it stands.
    if (event.is_discarded() || !event.is_object())
        return message.text;
    const bool mine = message.senderId == people.myId;
    const QString name = textOf(event, "event");
    // Calls leave early: their keys already depend on who called, so they take neither {actor} nor
    // the "_me" ending.
    if (name == u"call")
        return callText(context, event, mine);
    auto known = groupEvent(context, name, event);
    // The empty text is what isBlankSystemMessage relies on to leave an unknown event out.
    if (!known)
        return {};
    // The names refer into known, so prepending changes the stored values without a copy.
    auto &[key, params] = *known;
    params.prepend({QStringLiteral("actor"), context.name(message.senderId)});
    // My own title change uses "sys_title_changed_me", anyone else's "sys_title_changed".
    return l10n::tr(context.locale, mine ? key + QStringLiteral("_me") : key, params);
}

// Shows at most two units: 45 gives "45 s", 120 "2 min", 125 "2 min 05 s", and 3725 "1 h 02 min"
// with the seconds dropped.
QString formatCallDuration(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return QStringLiteral("%1 h %2 min").arg(hours).arg(twoDigits(minutes));
    if (minutes == 0)
        return QStringLiteral("%1 s").arg(rest);
    if (rest == 0)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 min %2 s").arg(minutes).arg(twoDigits(rest));
}

// Rounds down to whole seconds and counts a negative length as 0: 75400 gives "1:15". Minutes do
// not roll over into hours, so an hour reads "60:00".
QString formatVoiceDuration(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Only exact presets have their own wording; 86401 already goes to the default.
QString ephemeralLabel(const QLocale &locale, qint64 seconds) {
    switch (seconds) {
    case 0: return l10n::tr(locale, QStringLiteral("ephemeral_off"));
    case 3600: return l10n::tr(locale, QStringLiteral("ephemeral_1h"));
    case 86400: return l10n::tr(locale, QStringLiteral("ephemeral_24h"));
    case 604800: return l10n::tr(locale, QStringLiteral("ephemeral_7d"));
    case 2592000: return l10n::tr(locale, QStringLiteral("ephemeral_30d"));
    case 7776000: return l10n::tr(locale, QStringLiteral("ephemeral_90d"));
    default:
        // Whole hours, rounded down: 7200 gives 2 and 5400 gives 1.
        return l10n::tr(locale, QStringLiteral("ephemeral_custom"), {{QStringLiteral("h"), QString::number(seconds / 3600)}});
    }
}
