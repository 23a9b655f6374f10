#pragma once

#include <QCoroTask>
#include <QString>

class AppState;
class QWidget;

// Shows a page of the help on the caller's page stack: the settings stack
// that holds `context`, or else a new stack in a full-window page above
// everything (whose root page gets a back arrow that closes it). Ends when
// the page is closed.
QCoro::Task<> pushHelpPage(QWidget *context, QWidget *page);

// How a help link reaches a routed screen.
enum class RouteStep {
    go,    // the route replaces what is shown
    push,  // the route's screen goes above what is shown
};
// Closes every page above the routed screens (full-window pages and
// dialogs), then routes, on the next turn of the event loop: the caller may
// be one of the closed pages.
void leaveForRoute(QWidget *context, const QString &path, RouteStep step);

// The help screen; ends when it is closed.
QCoro::Task<> openHelp(QWidget *context, AppState &state);
// The page of the article with the id, once for each article of that id,
// one after another; nothing when none has it.
QCoro::Task<> openHelpArticle(QWidget *context, AppState &state, QString id);
// Keeps the question for the assistant's input field, closes every page
// above the routed screens and routes to "/assistant".
void openAssistant(QWidget *context, AppState &state, const QString &question = {});

// Closes a page that pushHelpPage showed: pops it from its stack, or closes
// the full-window page whose root it is.
void closeHelpPage(QWidget *page);
