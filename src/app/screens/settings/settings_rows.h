#pragma once

#include "widgets/settings_row.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcSettingsPages)

class AppState;
class QWidget;
namespace toolkit {
class Router;
}

// The rows that settings pages make from registry entries.

// The row of a registry entry: the entry's icon and title in the interface
// language over the given options, and the control key.
SettingsRow *entryRow(AppState &state, const QString &id, const QString &key, SettingsRow::Options options = {});

// Opens a registry entry on the page stack of `context`, without waiting.
void openEntry(QWidget *context, AppState &state, const QString &id);

// A row with a switch at its end. The switch shows `on` until the state
// says otherwise: a click or a tap on the row hands the new value to
// `change`, and the page shows it once it is saved. The switch carries the key.
SettingsRow *switchRow(SettingsRow::Options options, bool on, const QString &key, std::function<void(bool)> change);

// Runs a change through the action runner (the success text, when given, or
// the failure for 4 s), without waiting.
void runChange(QWidget *context, std::function<QCoro::Task<>()> change, QString success = {});

// Shows a plain message for 4 s (a local check that sent nothing).
void showMessage(QWidget *context, const QString &text);

// The pages of the settings stack close themselves: pops the stack holding `page`.
void closePage(QWidget *page);

// The router of the root view around `context`, or none.
toolkit::Router *routerOf(QWidget *context);
