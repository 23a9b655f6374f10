/*
 * Finds settings entries by comparing the pieces of a query with the translated path of an entry,
 * both folded alike. Whoever calls it supplies the availability test; the overload taking a widget
 * builds that test from the state and takes the locale from the widget. The results point at the
 * registry's entries rather than at copies.
 */
#include "screens/settings/settings_search.h"

#include "l10n/l10n.h"
#include "screens/settings/settings_registry.h"
#include "state/text_fold.h"

#include <QRegularExpression>
#include <QWidget>

namespace {

bool holdsEvery(const QString &text, const QStringList &tokens) {
    const QString folded = foldForSearch(text);
    for (const QString &token : tokens)
        if (!folded.contains(token))
            return false;
    return true;
}

} // namespace

QString settingsPath(const QLocale &locale, const SettingsEntry &entry) {
    const QString title = l10n::tr(locale, entry.titleKey);
    if (entry.parentId.isEmpty())
        return title;
    return l10n::tr(locale, settingsEntry(entry.parentId).titleKey) + QStringLiteral(" \u203A ") + title;
}

QList<const SettingsEntry *> searchSettings(const QLocale &locale,
                                            const std::function<bool(const SettingsEntry &)> &available,
                                            const QString &query) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Splitting on runs of blanks and dropping empty parts turns "  dark   mode " into two pieces,
    // and a query of blanks into none.
    const QStringList tokens = foldForSearch(query).split(blanks, Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return {};
    QList<const SettingsEntry *> ownTitle;
    QList<const SettingsEntry *> underParent;
    for (const SettingsEntry &entry : settingsEntries()) {
        if (!available(entry) || (!entry.parentId.isEmpty() && !available(settingsEntry(entry.parentId))))
            continue;
        if (!holdsEvery(settingsPath(locale, entry), tokens))
            continue;
        // With the path "Privacy › Blocked", the query "blocked" ranks the entry first, while
        // "privacy" or "privacy blocked" matches through the parent and ranks it second.
        if (holdsEvery(l10n::tr(locale, entry.titleKey), tokens))
            ownTitle.append(&entry);
        else
            underParent.append(&entry);
    }
    return ownTitle + underParent;
}

QList<const SettingsEntry *> searchSettings(const QWidget *context, AppState &state, const QString &query) {
    return searchSettings(
        context->locale(), [&state](const SettingsEntry &entry) { return entry.available(state); }, query);
}
