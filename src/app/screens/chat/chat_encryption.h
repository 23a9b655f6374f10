#pragma once

#include <QCoroTask>

class AppState;
class QWidget;
struct ChatFacts;

// Explains the conversation's encryption in a dialog: on, or not yet with the
// members whose keys are missing (fetched afresh from the service).
QCoro::Task<> showChatEncryption(QWidget *context, AppState &state, ChatFacts chat);
