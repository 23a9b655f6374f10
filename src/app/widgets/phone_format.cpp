/*
 * Brings phone numbers into a spaced international form, checks their length and reformats a line
 * edit while the user types. formatPhoneNumber() is the core: it reduces the text to digits, looks
 * up the country by prefix and cuts the rest into that country's groups. Validation judges its
 * result, and PhoneNumberFormatter::apply() calls it after working out what an edit meant.
 * attach() supplies apply() with the text from before the edit. The last function is separate and
 * shows an information dialog about hands-free calling.
 */
#include "widgets/phone_format.h"

#include "l10n/l10n.h"
#include "widgets/common.h"

#include <QLineEdit>
#include <QPointer>

#include <array>
#include <vector>

namespace {

// The digit limits count the number without its country code and are used for validation only; the
// groups only place the spaces.
struct CountryNumbering {
    const char *code;
    int minDigits;
    int maxDigits;
    std::vector<int> groups;
};

// Tried in this order, by prefix.
const std::array<CountryNumbering, 10> &numberingTable() {
    static const std::array<CountryNumbering, 10> table{{
        {"352", 9, 9, {3, 3, 3}},
        {"41", 9, 9, {2, 3, 2, 2}},
        {"33", 9, 9, {1, 2, 2, 2, 2}},
        {"39", 9, 10, {3, 3, 4}},
        {"49", 10, 11, {3, 4, 4}},
        {"43", 10, 13, {3, 3, 4}},
        {"32", 9, 9, {3, 2, 2, 2}},
        {"34", 9, 9, {3, 3, 3}},
        {"44", 10, 10, {4, 6}},
        {"1", 10, 10, {3, 3, 4}},
    }};
    return table;
}

// The result points into the static table and stays valid. An incomplete code such as "35" finds
// nothing until the "2" of "352" is typed.
const CountryNumbering *countryOf(const QString &digits) {
    for (const CountryNumbering &country : numberingTable()) {
        if (digits.startsWith(QLatin1String(country.code)))
            return &country;
    }
    return nullptr;
}

QString digitsOf(const QString &text) {
    QString digits;
    // Only ASCII digits are kept; QChar::isDigit() would also accept digits of other scripts.
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

// The digits cut into the groups in turn; what is left after the last size forms one final group.
QString grouped(const QString &digits, const std::vector<int> &groups) {
    QStringList parts;
    qsizetype at = 0;
    for (const int size : groups) {
        if (at >= digits.size())
            break;
        parts << digits.mid(at, size);
        at += size;
    }
    // With groups {2, 3, 2, 2}, "791234567" becomes "79 123 45 67", and a tenth digit 8 would
    // follow as a group of its own.
    if (at < digits.size())
        parts << digits.mid(at);
    return parts.join(QLatin1Char(' '));
}

QString withoutLeadingSpace(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

} // namespace

QString formatPhoneNumber(const QString &text) {
    QString digits = digitsOf(text);
    const QString trimmed = withoutLeadingSpace(text);
    const bool plus = trimmed.startsWith(QLatin1Char('+'));
    // Without "+" or "00" the country is unknown, so the bare digits are returned unspaced: "079
    // 123" gives "079123".
    if (!plus && !digits.startsWith(QStringLiteral("00")))
        return digits;
    // A leading "00" means the same as "+" and is dropped. The second test covers zeros behind
    // another sign, as in "(00) 41". Zeros written after a "+" stay.
    if (trimmed.startsWith(QStringLiteral("00")) || (!plus && digits.startsWith(QStringLiteral("00"))))
        digits.remove(0, 2);
    // A lone "+" or "00" is kept as "+", so that typing can go on from there.
    if (digits.isEmpty())
        return QStringLiteral("+");
    if (const CountryNumbering *country = countryOf(digits)) {
        const QString code = QLatin1String(country->code);
        QString rest = digits.mid(code.size());
        // One zero after the country code is dropped: "+41 079 123 45 67" becomes "+41 79 123 45
        // 67".
        if (rest.startsWith(QLatin1Char('0')))
            rest.remove(0, 1);
        if (rest.isEmpty())
            return QLatin1Char('+') + code;
        return QLatin1Char('+') + code + QLatin1Char(' ') + grouped(rest, country->groups);
    }
    return QLatin1Char('+') + grouped(digits, {3, 3, 3, 3, 3});
}

bool isValidPhoneNumber(const QString &text) {
    const QString formatted = formatPhoneNumber(text);
    // Text without digits or a plus formats to nothing and passes, so a form that requires a
    // number must check for that itself.
    if (formatted.isEmpty())
        return true;
    // National numbers come back from formatting without a plus and are refused.
    if (!formatted.startsWith(QLatin1Char('+')))
        return false;
    const QString digits = digitsOf(formatted);
    if (const CountryNumbering *country = countryOf(digits)) {
        // For "+41 79 123 45 67" this is 11 digits less the 2 of the code, so 9, which the entry
        // for 41 accepts.
        const qsizetype national = digits.size() - static_cast<qsizetype>(qstrlen(country->code));
        return national >= country->minDigits && national <= country->maxDigits;
    }
    return digits.size() >= 8 && digits.size() <= 15;
}

PhoneNumberFormatter::Edit PhoneNumberFormatter::apply(const QString &oldText, const QString &newText, int newCursor) {
    QString text = newText;
    QString oldCompact = oldText;
    QString newCompact = newText;
    oldCompact.remove(QLatin1Char(' '));
    newCompact.remove(QLatin1Char(' '));
    // One character fewer but the same text without spaces means that only a space was deleted.
    // Formatting would put it back and backspace would get stuck, so the character before the
    // cursor goes too: "+41 79 1" with its second space deleted is "+41 791", and removing the 9
    // gives "+41 71".
    if (newText.size() == oldText.size() - 1 && oldCompact == newCompact && newCursor > 0)
        text.remove(newCursor - 1, 1);
    const QString trimmed = withoutLeadingSpace(text);
    // Typed digits are taken as international, so "41" becomes "+41"; a leading "00" is left for
    // formatPhoneNumber() to convert.
    if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('+')) && !trimmed.startsWith(QStringLiteral("00")))
        text = QLatin1Char('+') + text;
    const QString formatted = formatPhoneNumber(text);
    return Edit{formatted, static_cast<int>(formatted.size())};
}

void PhoneNumberFormatter::attach(QLineEdit *field) {
    // A line edit tells textEdited before textChanged: the text kept here is still the one before the edit.
    auto shown = std::make_shared<QString>(field->text());
    // Text set by the program arrives here as well, so the kept copy follows it. Both lambdas
    // share the copy, which is freed once their connections end with the field.
    QObject::connect(field, &QLineEdit::textChanged, field, [shown](const QString &text) { *shown = text; });
    // setText() does not emit textEdited, so the correction below does not call this handler
    // again.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, shown](const QString &text) {
        const Edit edit = apply(*shown, text, field->cursorPosition());
        // setText() clears the undo history, so it is called only when formatting changed
        // something.
        if (edit.text != text)
            field->setText(edit.text);
        field->setCursorPosition(edit.cursor);
    });
}

void showHandsfreeInfo(QWidget *context, bool withHiddenSwitch) {
    const QLocale locale = context->locale();
    QString body = l10n::tr(locale, QStringLiteral("handsfree_phone_help"));
    // The switch gets a paragraph of its own, its name and description joined by the colon of the
    // context's locale.
    if (withHiddenSwitch)
        body += QStringLiteral("\n\n") + l10n::tr(locale, QStringLiteral("handsfree_hidden")) + l10n::colon(locale) +
                l10n::tr(locale, QStringLiteral("handsfree_hidden_desc"));
    InfoDialog info{QStringLiteral("directions_car"), l10n::tr(locale, QStringLiteral("handsfree_why_title")), body,
                    l10n::tr(locale, QStringLiteral("ok"))};
    showInfoDialog(context, info);
}
