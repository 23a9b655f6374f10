#pragma once

#include "api/message.h"

#include <QCoroTask>

class AppState;
class QWidget;

// Saves an attachment through the action runner: no text on success or when the user cancels the save dialog,
// the failure's text for 4 s otherwise.
QCoro::Task<> saveWithRunner(QWidget *context, AppState &state, AttachmentRef attachment);
