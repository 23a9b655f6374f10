#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace l10n {

// The interface languages with their own names, in the order the language
// picker lists them: fr, en, de, it.
const QList<std::pair<QString, QString>> &languageNames();

bool isSupported(const QString &code);

// `code` when it is an interface language, else "en" (also for none).
QString supportedLang(const QString &code);

// The first of the system's locales (most preferred first, as BCP 47 or
// POSIX names) whose language is an interface language; none when none is.
std::optional<QString> spokenLang(const QStringList &systemLocales);

// The interface language at start: the stored choice, else the first
// system language the interface speaks; "en" when neither is one.
QString startLanguage(const std::optional<QString> &stored, const QStringList &systemLocales);

// The language code of a locale, with deprecated codes replaced by the
// current ones ("iw" reads as "he").
QString languageOf(const QLocale &locale);

}  // namespace l10n
