#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class AppState;
class QWidget;

// Places a one-to-one call with the user, first opening the direct
// conversation when there is none. No call is placed when `context` went
// away meanwhile; failures show through the action runner.
QCoro::Task<> callContact(QWidget *context, AppState &state, qint64 userId, bool video);

// Asks "voice or video" in a sheet titled with the person's name, then calls
// while `context` is still there.
QCoro::Task<> chooseCallKind(QWidget *context, AppState &state, qint64 userId, QString name);

// The sheet of callable contacts, each with its call button.
QCoro::Task<> pickCallContact(QWidget *context, AppState &state);

// The call button of a person (control key "call-" and the user id), in the
// primary colour: voice and video calls while `canCallUser` holds, disabled
// otherwise. `before` runs first (the picker closes itself with it). Calls
// are placed from `context`.
QWidget *personCallButton(QWidget *context, AppState &state, qint64 userId, std::function<void()> before = {});
