#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class AppState;
class QWidget;

// The 34 help links: fixed ids that articles and the assistant's answers name
// to lead the user to a page or an action of the application.

// Whether the id is one of the table's.
bool isHelpLink(const QString &id);
// The translation key of the link's title; the id itself outside the table.
QString helpLinkTitleKey(const QString &id);
// The pictogram (an icon name); a forward arrow outside the table.
QString helpLinkIcon(const QString &id);
// Whether the link may be shown now; never for an id outside the table.
bool helpLinkAvailable(AppState &state, const QString &id);

// The subtitle of a link: a translated text, in the warning colour or not.
struct HelpLinkSubtitle {
    QString text;
    bool warning = false;
};
// None while nobody is signed in and for links without a subtitle.
std::optional<HelpLinkSubtitle> helpLinkState(AppState &state, const QString &id);

// Follows the link: opens its page on the caller's page stack (after the
// sensitive-action confirmation for "password", "email" and
// "delete_account"), or routes. Pushed pages end the task when closed; an id
// outside the table does nothing. `question` is handed to the contact form
// by "team".
QCoro::Task<> openHelpLink(QWidget *context, AppState &state, QString id, QString question = {});

// The pictogram of an article's "icon" name: one of the 52 names the help
// asset may use, else the general help pictogram.
QString helpArticleIcon(const QString &name);
