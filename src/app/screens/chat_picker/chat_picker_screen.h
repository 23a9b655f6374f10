#pragma once

#include "screens/chat_picker/chat_picker_lists.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// A full page on which the user picks several chats and contacts as the
// targets of one action, then confirms: the page opens a direct chat for each
// picked contact, runs the action for every target in turn and closes with the
// ids it served (a list of integers). After a failure it stays open with what
// is left. It follows the state: what it lists is computed anew on every change.
class ChatPickerScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;         // translation key
        QString confirmLabel;  // translation key of the confirm button's tooltip
        QString confirmIcon;
        QWidget *header = nullptr;  // shown in the bottom bar; the page takes it over
        ChatPickerFilter filter;
        std::function<QCoro::Task<>(qint64 conversationId)> action;
    };

    ChatPickerScreen(AppState &state, Options options, QWidget *parent = nullptr);

    const QList<ChatPickerEntry> &selection() const { return _selection; }
    bool busy() const { return _busy; }
    // Runs the action for every picked target (the confirm button).
    QCoro::Task<> confirm();

private:
    void rebuild();
    void rebuildBar();
    void rebuildLists();
    void rebuildBottom();
    void toggle(const ChatPickerEntry &entry);
    void setSearching(bool on);
    QWidget *chatRow(const Conversation &conversation, qint64 myId);
    QWidget *contactRow(const UserInfo &contact);
    QWidget *row(const QString &key, const ChatPickerEntry &entry, QWidget *avatar, QWidget *title, const QString &subtitle);

    AppState &_state;
    Options _options;
    QList<ChatPickerEntry> _selection;
    bool _searching = false;
    bool _busy = false;
    QLabel *_title;
    QLabel *_subtitle;
    QLineEdit *_search;
    QToolButton *_searchToggle;
    QWidget *_lists;
    QWidget *_bottom;
    QWidget *_picked = nullptr;
};
