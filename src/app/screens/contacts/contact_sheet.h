#pragma once

#include "api/user_info.h"

#include <QCoroTask>

class AppState;
class QWidget;
namespace toolkit {
class Router;
}

// The context sheet of a contact: a preview of the person, then write,
// remove (after a question) and block; carries out the chosen action.
QCoro::Task<> showContactSheet(QWidget *context, AppState &state, toolkit::Router *router, UserInfo user);
