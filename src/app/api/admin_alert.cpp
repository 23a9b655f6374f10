/*
 * Reads an administrative alert out of a message's text and derives what is shown from it. `parse`
 * picks one language's title and body, and gives none for text of another form. `line`, `link` and
 * `bodyText` then work on those two strings alone, the last two through one shared pattern, so
 * that the address one returns is what the other removes.
 */
#include "api/admin_alert.h"

#include "api/json.h"
#include "api/json_read.h"

#include <QRegularExpression>

namespace {

// An https address alone on the last line ("\z": the very end of the body).
const QRegularExpression &trailingLink() {
    // Without the multiline option "^" matches only at the body's start, so a line break or
    // nothing at all must precede the address.
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\n)(https://\\S+)\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const Json *pickTexts(const Json &texts, const QString &language) {
    if (const Json *entry = member(texts, language.toStdString().c_str()))
        return entry;
    if (const Json *entry = member(texts, "fr"))
        return entry;
    return texts.empty() ? nullptr : &texts.begin().value();
}

}  // namespace

std::optional<AdminAlert> AdminAlert::parse(const QString &text, const QString &language) {
    // Ordinary text does not parse; with exceptions off that gives a discarded value, which is no
    // object.
    const Json json = Json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    try {
        const JsonFields fields(json, "AdminAlert");
        if (fields.optionalText("event") != QLatin1String("admin_alert"))
            return std::nullopt;
        const Json *texts = fields.optionalObject("texts");
        const Json *picked = texts ? pickTexts(*texts, language) : nullptr;
        if (!picked)
            return std::nullopt;
        const JsonFields entry(*picked, "AdminAlert");
        return AdminAlert{fields.text("kind", QString()), fields.text("state", QStringLiteral("info")),
                          entry.text("title", QString()), entry.text("body", QString())};
    } catch (const FormatException &) {
        return std::nullopt;
    }
}

QString AdminAlert::line() const {
    if (!title.isEmpty())
        return title;
    const qsizetype lineBreak = body.indexOf(u'\n');
    return lineBreak < 0 ? body : body.left(lineBreak);
}

std::optional<QString> AdminAlert::link() const {
    const auto match = trailingLink().match(body);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString AdminAlert::bodyText() const {
    const auto match = trailingLink().match(body);
    if (!match.hasMatch())
        return body;
    // The match includes the line break before the address, so that goes too; a body of just the
    // address becomes empty.
    return body.left(match.capturedStart(0)) + body.mid(match.capturedEnd(0));
}
