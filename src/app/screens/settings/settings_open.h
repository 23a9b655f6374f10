#pragma once

#include <QCoroTask>

class AppState;
class QWidget;

// Pushes the page on the nearest settings stack of `context` and ends when it
// is popped; without a stack the page is dropped.
QCoro::Task<> openSettings(QWidget *context, QWidget *page);

// Opens the page as openSettings does once the sensitive-action confirmation
// has passed; a refused or cancelled confirmation opens nothing.
QCoro::Task<> openGuarded(QWidget *context, AppState &state, QWidget *page);
