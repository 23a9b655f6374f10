#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class AppState;
class QWidget;

// One item of the conversation's overflow menu.
struct ChatMenuItem {
    QString value;  // "search", "mute", "lock", "favorite", "archive", "delete"
    QString label;  // translation key
    QString icon;
    bool danger = false;
};
// The items in order for the conversation as the state has it now.
QList<ChatMenuItem> chatMenuItems(AppState &state, qint64 conversationId, bool system);

// What the screen lends the menu: opening its search and leaving it.
struct ChatMenuHooks {
    std::function<void()> startSearch;
    std::function<void()> leave;
};
// Opens the overflow menu under the anchor and carries out the chosen item.
QCoro::Task<> showChatMenu(QWidget *context, AppState &state, qint64 conversationId, bool system, QWidget *anchor,
                           ChatMenuHooks hooks);
