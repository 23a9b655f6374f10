#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class AppState;
class QWidget;

// The mute, lock and block actions that the conversation menus share. Each checks
// that its context is still shown after every dialog and stops otherwise;
// the service's errors are shown by the action runner.

// Asks how long to mute: 8 hours, a week or always (-1), in seconds; none
// when the sheet is dismissed.
QCoro::Task<std::optional<qint64>> pickMuteDuration(QWidget *context);
// Unmutes a muted conversation; otherwise asks for how long and mutes it.
QCoro::Task<> toggleMute(QWidget *context, AppState &state, qint64 conversationId);
// Locks a conversation behind the secret code, creating the code first when
// none is set. The success text tells where the locked chat is found again.
// With `stayShown` the locked chats open first, so that a screen showing the
// conversation goes on showing it.
QCoro::Task<> lockChat(QWidget *context, AppState &state, qint64 conversationId, QString success,
                       bool stayShown = false);
// Removes a conversation's lock once the user has proved who they are.
QCoro::Task<> unlockChat(QWidget *context, AppState &state, qint64 conversationId);
// Opens the locked chats once the user has proved who they are (at once when open).
QCoro::Task<> openLockedChats(QWidget *context, AppState &state);
// Changes the secret code once the user has proved who they are, and says so.
QCoro::Task<> changeLockCode(QWidget *context, AppState &state);
// Unblocks a blocked user; otherwise asks to confirm and blocks.
QCoro::Task<> toggleBlock(QWidget *context, AppState &state, qint64 userId, QString name);
