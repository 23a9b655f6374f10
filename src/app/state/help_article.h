#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One article of the built-in help, as the help asset holds it: never changed
// after reading.
class HelpArticle {
public:
    // The article in one language: title, search words (searched, never
    // shown) and body, as written (key names in braces not yet replaced).
    struct Text {
        QString title;
        QString words;
        QString body;
    };

    QString id;
    QString group;  // "account", "privacy", "chats", "app", "general" or any other
    QString icon;
    QStringList links;  // help link ids, in order
    QHash<QString, Text> texts;  // by "fr", "en", "de" and "it"

    // Every article of the help asset in file order: read at the first call
    // and kept for the life of the process. A failed reading is not kept
    // (the next call reads again) and raises FormatException or
    // std::runtime_error.
    static QList<HelpArticle> all();
    // Reads the asset's JSON text strictly: one missing or mistyped value
    // fails the whole text with FormatException.
    static QList<HelpArticle> parse(const QByteArray &text);

    // The title and body in `lang` ("en" for a language the help is not
    // written in), key names in braces replaced with their texts in `lang`.
    QString title(const QString &lang) const;
    QString body(const QString &lang) const;
    // The search words in `lang`, as written.
    QString words(const QString &lang) const;

private:
    const Text &text(const QString &lang) const;
};

// Replaces each key name in braces ("{app_lock}") with its text in `lang`.
QString named(const QString &lang, const QString &text);

// The articles that match the query, best first (equal scores in list order);
// the whole list unchanged for a blank query.
QList<HelpArticle> searchHelp(const QList<HelpArticle> &articles, const QString &query, const QString &lang);
