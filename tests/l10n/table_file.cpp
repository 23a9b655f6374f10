/*
 * Parses a JSON table while watching its raw keys, then separates text entries from others; a
 * second function extracts placeholder names from a text. A file that cannot be opened or parsed
 * leaves readable false.
 */
#include "table_file.h"

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

TableFile readTableFile(const QString &path) {
    TableFile table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QByteArray bytes = file.readAll();

    QSet<QString> seen;
    const nlohmann::json::parser_callback_t noteKeys = [&](int depth, nlohmann::json::parse_event_t event,
                                                           nlohmann::json &parsed) {
        // Depth 1 means the keys of the top-level object; nested keys are ignored. Repeats must be
        // caught here because the finished object keeps one entry per key. A key written three
        // times is listed twice.
        if (event == nlohmann::json::parse_event_t::key && depth == 1) {
            const QString key = QString::fromStdString(parsed.get<std::string>());
            if (seen.contains(key))
                table.duplicateKeys << key;
            seen.insert(key);
        }
        return true;
    };
    // The final false turns off exceptions: malformed input gives a discarded value, which is not
    // an object.
    const auto json = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), noteKeys, false);
    if (!json.is_object())
        return table;
    table.readable = true;
    for (const auto &[key, text] : json.items()) {
        if (text.is_string())
            table.texts.insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
        else
            table.nonTextKeys << QString::fromStdString(key);
    }
    return table;
}

QSet<QString> placeholdersOf(const QString &text) {
    // "{n} / {n}" yields a single "n", while "{n1}" does not match because the pattern excludes
    // digits.
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z_]+)\\}"));
    QSet<QString> names;
    for (const auto &match : placeholder.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}
