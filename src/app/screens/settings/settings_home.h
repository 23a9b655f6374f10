#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

class AppState;
class QWidget;

// How the home of the settings is drawn: the id whose rows are highlighted on
// a wide window (none on a narrow one) and what a tap on an entry does.
struct SettingsHomeView {
    QString highlighted;
    std::function<void(const QString &id)> open;
};

// The subtitle of a row of the home's groups, empty for none.
QString settingsHomeSubtitle(const QLocale &locale, AppState &state, const QString &id);

// The ids of the home's groups in their order, each holding only the entries
// available now.
QList<QStringList> settingsHomeGroups(AppState &state);

// The home: the profile card, the security-check tile, the account and
// application groups, the group of invite, help and about, and the log-out row.
QList<QWidget *> settingsHome(const QLocale &locale, AppState &state, const SettingsHomeView &view);

// One card with a row per entry that the search finds, or the intro saying
// that nothing matches.
QList<QWidget *> settingsResults(const QLocale &locale, AppState &state, const QString &query,
                                 const std::function<void(const QString &id)> &open);

// What the home shows now, in words: equal lists draw the same home.
QStringList settingsHomeShown(const QLocale &locale, AppState &state);
