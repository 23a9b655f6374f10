/*
 * Judges and proposes sign-up values: password strength, reserved names, user names and e-mail
 * addresses. Strength is an estimate in bits, lowered for repetition, keyboard runs and common
 * words, then cut into levels. Names are lowered and folded to plain letters through one of two
 * character maps before they are compared or rebuilt. The word lists and maps are fixed, and no
 * call changes state that another one reads.
 */
#include "state/signup_checks.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace {

// Must stay in lower case, because the rows are looked up in a lowered password.
const QStringList keyboardRows = {
    QStringLiteral("0123456789"), QStringLiteral("abcdefghijklmnopqrstuvwxyz"), QStringLiteral("azertyuiop"),
    QStringLiteral("qwertyuiop"), QStringLiteral("qwertzuiop"), QStringLiteral("asdfghjkl"),
    QStringLiteral("qsdfghjklm"),
};

// Found anywhere inside the lowered password, but without folding: a password spelled with
// look-alike digits does not match.
const QStringList commonWords = {
    QStringLiteral("password"), QStringLiteral("motdepasse"), QStringLiteral("passwort"), QStringLiteral("velmora"),
    QStringLiteral("quorel"), QStringLiteral("brastel"), QStringLiteral("admin"), QStringLiteral("welcome"),
    QStringLiteral("bienvenue"), QStringLiteral("soleil"), QStringLiteral("iloveyou"), QStringLiteral("jetaime"),
    QStringLiteral("letmein"),
};

// Sought in the name with its separators removed, so a spelling split by spaces or dots is found
// too.
const QStringList productWords = {
    QStringLiteral("velmora"), QStringLiteral("velmorra"), QStringLiteral("quorel"), QStringLiteral("quorin"),
    QStringLiteral("brastel"),
};

// Compared with whole words after folding, so entries need plain lower-case letters: "système"
// arrives here as "systeme", and an accented entry could never match.
const QSet<QString> reservedWords = {
    QStringLiteral("admin"), QStringLiteral("admins"), QStringLiteral("administrateur"),
    QStringLiteral("administratrice"), QStringLiteral("administrator"), QStringLiteral("administrador"),
    QStringLiteral("amministratore"), QStringLiteral("amministratrice"), QStringLiteral("sysadmin"),
    QStringLiteral("root"), QStringLiteral("superuser"), QStringLiteral("moderateur"),
    QStringLiteral("moderatrice"), QStringLiteral("moderator"), QStringLiteral("moderatore"),
    QStringLiteral("modo"), QStringLiteral("staff"), QStringLiteral("support"), QStringLiteral("helpdesk"),
    QStringLiteral("system"), QStringLiteral("systeme"), QStringLiteral("sistema"), QStringLiteral("systemes"),
    QStringLiteral("official"), QStringLiteral("officiel"), QStringLiteral("officielle"),
    QStringLiteral("offiziell"), QStringLiteral("ufficiale"), QStringLiteral("security"),
    QStringLiteral("securite"), QStringLiteral("sicherheit"), QStringLiteral("sicurezza"),
};

// Match at the start or end of a longer word: "myadmin" is reserved, while "badminton" has the
// stem only in its middle and passes.
const QStringList reservedStems = {QStringLiteral("admin"), QStringLiteral("staff"), QStringLiteral("moderat")};

using CharMap = QHash<QChar, QString>;

// Adds every character of from with the same plain form.
void addAll(CharMap &map, QStringView from, const QString &plain) {
    for (const QChar c : from)
        map.insert(c, plain);
}

void addLigatures(CharMap &map) {
    map.insert(u'æ', QStringLiteral("ae"));
    map.insert(u'œ', QStringLiteral("oe"));
    map.insert(u'ß', QStringLiteral("ss"));
}

// Look-alike signs, ligatures and accented letters, for spotting reserved names.
const CharMap &nameFold() {
    static const CharMap map = [] {
        CharMap m;
        // Applied wherever the sign stands, so "4dm1n" becomes "admin". Digits not listed here
        // stay as they are.
        const std::pair<char16_t, char16_t> lookAlikes[] = {{u'0', u'o'}, {u'1', u'i'}, {u'3', u'e'},
                                                             {u'4', u'a'}, {u'5', u's'}, {u'7', u't'},
                                                             {u'@', u'a'}, {u'$', u's'}, {u'!', u'i'}};
        for (const auto &[sign, letter] : lookAlikes)
            m.insert(QChar(sign), QString(QChar(letter)));
        addLigatures(m);
        addAll(m, u"àáâãäåāăą", QStringLiteral("a"));
        addAll(m, u"çćčĉċ", QStringLiteral("c"));
        addAll(m, u"ďđ", QStringLiteral("d"));
        addAll(m, u"èéêëēĕėęě", QStringLiteral("e"));
        addAll(m, u"ĝğġģ", QStringLiteral("g"));
        addAll(m, u"ìíîïĩīĭįı", QStringLiteral("i"));
        addAll(m, u"ĺļľŀł", QStringLiteral("l"));
        addAll(m, u"ñńņňŉ", QStringLiteral("n"));
        addAll(m, u"òóôõöøōŏő", QStringLiteral("o"));
        addAll(m, u"ŕŗř", QStringLiteral("r"));
        addAll(m, u"śŝşš", QStringLiteral("s"));
        addAll(m, u"ţťŧ", QStringLiteral("t"));
        addAll(m, u"ùúûüũūŭůűų", QStringLiteral("u"));
        addAll(m, u"ýÿŷ", QStringLiteral("y"));
        addAll(m, u"źżž", QStringLiteral("z"));
        return m;
    }();
    return map;
}

// Accented letters and ligatures, for proposing user names.
const CharMap &usernameLetters() {
    // Unlike the map for reserved names, this one has no look-alike signs, so digits in a display
    // name survive in the proposal.
    static const CharMap map = [] {
        CharMap m;
        addAll(m, u"àáâãäåā", QStringLiteral("a"));
        addAll(m, u"çčć", QStringLiteral("c"));
        addAll(m, u"èéêëēęě", QStringLiteral("e"));
        addAll(m, u"ìíîïī", QStringLiteral("i"));
        addAll(m, u"ñńň", QStringLiteral("n"));
        addAll(m, u"òóôõöøō", QStringLiteral("o"));
        addAll(m, u"ùúûüūů", QStringLiteral("u"));
        addAll(m, u"ýÿ", QStringLiteral("y"));
        addAll(m, u"žźż", QStringLiteral("z"));
        addAll(m, u"šś", QStringLiteral("s"));
        addAll(m, u"ř", QStringLiteral("r"));
        addAll(m, u"ł", QStringLiteral("l"));
        addAll(m, u"đ", QStringLiteral("d"));
        addLigatures(m);
        return m;
    }();
    return map;
}

// The ranges leave out digits and letters and hold 1 + 15 + 7 + 6 + 4 = 33 characters, the weight
// that poolSize gives this class.
bool isPunctuationOrSpace(char32_t c) {
    return c == u' ' || (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') ||
           (c >= u'{' && c <= u'~');
}

double poolSize(const QList<uint> &codePoints) {
    bool lower = false, upper = false, digit = false, punctuation = false, beyondAscii = false;
    for (const char32_t c : codePoints) {
        lower |= c >= u'a' && c <= u'z';
        upper |= c >= u'A' && c <= u'Z';
        digit |= c >= u'0' && c <= u'9';
        punctuation |= isPunctuationOrSpace(c);
        beyondAscii |= c > 126;
    }
    // Each class present counts in full, however few of its characters occur: "abc1" gives 26 + 10
    // = 36. The floor of 2 serves text of control characters alone, where a pool of 0 would make
    // the logarithm infinite.
    const int pool = 26 * lower + 26 * upper + 10 * digit + 33 * punctuation + 60 * beyondAscii;
    return std::max(pool, 2);
}

// The longest stretch (4 or more) of a keyboard row, in the row's direction, found in the text.
qsizetype longestKeyboardRun(const QString &lowered) {
    qsizetype longest = 0;
    for (const QString &row : keyboardRows) {
        for (qsizetype start = 0; start + 4 <= row.size(); ++start) {
            // Tries the longest stretch from each start first and stops at the best length so far,
            // so a later row counts only if it beats the earlier ones. "azerty12345" first gives 5
            // for the digits, then 6 for the letters.
            for (qsizetype length = row.size() - start; length >= 4 && length > longest; --length) {
                if (lowered.contains(QStringView(row).mid(start, length))) {
                    longest = length;
                    break;
                }
            }
        }
    }
    return longest;
}

}  // namespace

int passwordStrength(const QString &password) {
    // Code points, so that a character stored as a surrogate pair counts once towards the minimum
    // of 10.
    const QList<uint> codePoints = password.toUcs4();
    const auto count = double(codePoints.size());
    if (codePoints.size() < 10)
        return 0;

    // "azerty12345" has 11 characters from a pool of 36: 11 × log2(36) is about 56.9 bits. Its run
    // of 6 takes off 21, leaving about 35.9 and level 1.
    double bits = count * std::log2(poolSize(codePoints));
    // Twelve characters with only five distinct ones fall under half and keep 60 % of their bits;
    // with three or fewer distinct, a quarter remains.
    const auto distinct = QSet<uint>(codePoints.begin(), codePoints.end()).size();
    if (distinct <= 3)
        bits *= 0.25;
    else if (double(distinct) < count / 2)
        bits *= 0.6;

    const QString lowered = password.toLower();
    // Only the longest run is charged, and before the halving for common words. The result may go
    // below zero, which still gives level 1.
    bits -= 3.5 * double(longestKeyboardRun(lowered));
    // Halves once, however many of the words occur.
    if (std::ranges::any_of(commonWords, [&](const QString &word) { return lowered.contains(word); }))
        bits *= 0.5;

    if (bits < 40)
        return 1;
    if (bits < 60)
        return 2;
    if (bits < 80)
        return 3;
    return 4;
}

bool isReservedName(const QString &name) {
    QString plain;
    // Folding comes before the split: a listed sign such as "@" turns into a letter, while other
    // punctuation becomes a space and separates words.
    for (const QChar unit : name.toLower()) {
        if (const auto folded = nameFold().constFind(unit); folded != nameFold().constEnd())
            plain += *folded;
        else
            plain += unit.isLetterOrNumber() ? unit : QChar(u' ');
    }
    const QStringList words = plain.split(u' ', Qt::SkipEmptyParts);
    const QString joined = words.join(QString());
    if (std::ranges::any_of(productWords, [&](const QString &word) { return joined.contains(word); }))
        return true;
    // Tests word by word, not the joined text, so that letters meeting across a gap don't form a
    // reserved word.
    return std::ranges::any_of(words, [](const QString &word) {
        return reservedWords.contains(word) || std::ranges::any_of(reservedStems, [&](const QString &stem) {
                   return word.size() > stem.size() && (word.startsWith(stem) || word.endsWith(stem));
               });
    });
}

QString suggestUsername(const QString &displayName) {
    QString plain;
    // Characters without an entry pass through unchanged, and those outside a-z and 0-9 then act
    // as separators.
    for (const QChar unit : displayName.toLower())
        plain += usernameLetters().value(unit, QString(unit));
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    // Each run of separators becomes one dot, with none at either end: "Crème Brûlée!" gives
    // "creme.brulee". A name without usable characters gives an empty string, returned before the
    // padding below.
    QString name = plain.split(separators, Qt::SkipEmptyParts).join(u'.');
    if (name.isEmpty())
        return name;
    if (name.size() > 32) {
        // The cut can fall just behind a dot, which must not end the name.
        name.truncate(32);
        while (name.endsWith(u'.'))
            name.chop(1);
    }
    // "Al" becomes "al_".
    while (name.size() < 3)
        name.append(u'_');
    return name;
}

bool isValidEmail(const QString &text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[^\\s@]+@[^\\s@.]+(\\.[^\\s@.]+)*\\.[a-zA-Z]{2,}")),
        QRegularExpression::UseUnicodePropertiesOption);
    // Surrounding white space is only ignored for the check; the caller's text keeps it.
    const QString trimmed = text.trimmed();
    return trimmed.size() <= 254 && pattern.match(trimmed).hasMatch();
}
