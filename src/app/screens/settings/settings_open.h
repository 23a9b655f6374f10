#pragma once

#include <QCoroTask>

class AppState;
class QString;
class QWidget;

// Pushes the page on the nearest settings stack of `context` and ends when it
// is popped; without a stack the page is dropped.
QCoro::Task<> openSettings(QWidget *context, QWidget *page);

// The sensitive-action confirmation that guarded entries ask for: true when
// it passed.
QCoro::Task<bool> confirmGuarded(QWidget *context, AppState &state);

// Opens the page as openSettings does once the sensitive-action confirmation
// has passed; a refused or cancelled confirmation opens nothing.
QCoro::Task<> openGuarded(QWidget *context, AppState &state, QWidget *page);

// Opens the registry entry with the id from a tap: nobody awaits it, and
// what goes wrong is logged.
void openSettingsEntry(QWidget *context, AppState &state, const QString &id);
